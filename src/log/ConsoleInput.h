#pragma once
#include <functional>
#include <string>

namespace Quillbase {

class ConsoleWindow;

// Reads keys typed in the console window and keeps the line being edited, drawn in
// green on the last row. Enter runs the built-in commands "clear" and "exit" (any case)
// and hands the line to OnInputText.
class ConsoleInput {
public:
    explicit ConsoleInput(ConsoleWindow& window);

    // Takes one waiting key, if any.
    void Update();
    void ClearLine();
    void RedrawInputLine();

    std::string inputString;
    std::function<void(const std::string& line)> OnInputText;

private:
    void RunCommand(const std::string& line);

    ConsoleWindow& window_;
};

}  // namespace Quillbase
