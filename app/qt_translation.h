// Qt's own texts (message-box buttons, file dialogs, edit menus) in Korean, like the window.
#pragma once

#include <QString>
#include <QStringList>

class QTranslator;

namespace plimora {

// Folders looked in for qtbase_ko.qm, in order: the resource folder's "translations" (what an
// installed copy ships), then Qt's own translations folder.
QStringList qt_translation_folders();

// Installs the first Korean Qt translation found (owned by the application); nullptr, and one
// log line, when there is none.
QTranslator* install_qt_korean(const QStringList& folders = qt_translation_folders());

}  // namespace plimora
