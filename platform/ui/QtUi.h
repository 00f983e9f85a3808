// The Qt host of the ui seam. This header stays free of Qt so that the program's entry and the
// tests can include it without the widgets.
#pragma once

#include <string>

namespace mq {

// Makes the Qt host the one Ui() answers with; call once the QApplication exists. It also tells
// Qt the program's name and embedded version.
void InstallQtUi();

// Qt's own dialogs (files, folders, colours, the input box) in Japanese, as the rest of the
// interface, whatever the desktop's language: Qt's Japanese translation and the Japanese locale.
// False when the translation is not installed (the dialogs then keep Qt's English).
bool InstallQtTranslations();

// The open-file filter "text|pattern|text|pattern" as Qt's "text (pattern);;..." list. Patterns
// separated by ";" become blank-separated, and "*.*" (every file on the original platform)
// becomes "*", which also matches names without a dot here; a text that ends in its own
// patterns, "Text (*.a;*.b)", shows Qt's form of them instead.
std::string QtFileFilter(const std::string& Filter);

}  // namespace mq
