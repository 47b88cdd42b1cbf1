// Replaced by the text repository.
namespace { [[maybe_unused]] int Placeholder = 0; }
