#pragma once
// What the task store adds to the data centre, in one place: the managers
// of its slots, the order-index repair at loading and the hooks through
// which its recurring items reach the views. The program calls this once,
// before the data centre is made; the window side (loading steps, timer
// hooks) is wired by the program itself.
void RegisterTaskStore();
