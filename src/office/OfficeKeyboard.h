#pragma once

// Whether the keyboard is the program's or the documents' shown in the office's windows. Those
// windows live inside the program's own, and the office takes the keys typed there for the document
// it shows even when the program's window holds the X input focus. While the program holds the
// keyboard, each shown document drops every key before it reaches its text or the office's shortcuts;
// a click into a document's window gives the keyboard back to the documents.
namespace OfficeKeyboard {
/// The program's widgets hold the keyboard (true) or the documents do (false). Any thread.
void SetHeldByProgram(bool held);
bool IsHeldByProgram();
} // namespace OfficeKeyboard
