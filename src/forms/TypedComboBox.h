#pragma once
// TTypedComboBox: an editable box whose list offers presets (the task
// editors' 完成率, 时长, 提前提醒, contexts, tags and energies, the contact
// editors' pick lists and address boxes, the task options' defaults).
// What is typed is what the box holds, and so what a save stores:
// - no completion from the list while typing: "5" stays "5", it does not
//   become the first preset that starts with it ("50");
// - a typed text is never added to the list;
// - a typed text chooses a preset (Enter or leaving the box, with the
//   activated signal) only when it equals the preset's text, case and all,
//   so the text stays as typed.
// Choosing from the list and the arrow keys work as in any combo box.
#include <QComboBox>

class TTypedComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TTypedComboBox(QWidget* parent = nullptr);
};
