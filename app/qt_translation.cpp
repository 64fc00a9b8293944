#include "app/qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "core/log.h"
#include "core/resource_path.h"

namespace plimora {

QStringList qt_translation_folders() {
  return {QString::fromStdString(resource_path("translations")), QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
}

QTranslator* install_qt_korean(const QStringList& folders) {
  for (const QString& folder : folders) {
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_ko"), folder)) {
      QCoreApplication::installTranslator(translator);
      return translator;
    }
    delete translator;
  }
  log_warning("Qt 한국어 번역(qtbase_ko.qm)을 찾지 못해 Qt 기본 단추가 영어로 표시됩니다: " +
              folders.join(", ").toStdString());
  return nullptr;
}

}  // namespace plimora
