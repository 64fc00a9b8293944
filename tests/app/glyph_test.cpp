// Every character the window can show has a glyph: the texts of the form, the string literals of
// the shell's sources (its messages, dialogs and buttons) and the folder warning's detail, against
// the font files of the font packages that the set-up installs (scripts/packages.txt).
#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QProcess>
#include <QRawFont>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/folder_warning.h"
#include "core/resource_path.h"
#include "test_support.h"

namespace plimora {
namespace {

namespace fs = std::filesystem;

// Where each character was seen first, for the failure message.
using Characters = std::map<char32_t, std::string>;

void add_text(Characters& out, const QString& text, const std::string& where) {
  for (char32_t c : text.toUcs4()) {
    if (c < 0x20 || c == 0x7f) continue;                        // line breaks, tabs
    if ((c >= 0xfe00 && c <= 0xfe0f) || c == 0x200d) continue;  // variation selectors, joiner
    out.emplace(c, where);
  }
}

Characters form_characters() {
  Characters out;
  QFile file(QString::fromStdString(resource_path("Plimora.ui")));
  EXPECT_TRUE(file.open(QFile::ReadOnly)) << file.fileName().toStdString();
  QXmlStreamReader xml(&file);
  while (!xml.atEnd())
    if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("string"))
      add_text(out, xml.readElementText(QXmlStreamReader::IncludeChildElements), "Plimora.ui");
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

Characters source_literal_characters(const fs::path& folder) {
  Characters out;
  static const QRegularExpression literal(R"re("((?:[^"\\\n]|\\.)*)")re");
  for (const auto& entry : fs::directory_iterator(folder)) {
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".h") continue;
    const QString source = QString::fromStdString(testing::read_text(entry.path()));
    auto it = literal.globalMatch(source);
    while (it.hasNext()) add_text(out, it.next().captured(1), entry.path().filename().string());
  }
  return out;
}

// The font files of the font packages the set-up installs.
std::vector<std::string> installed_font_files(std::vector<std::string>& problems) {
  std::vector<std::string> files;
  std::ifstream list(fs::path(PLIMORA_SOURCE_DIR) / "scripts" / "packages.txt");
  std::string line;
  while (std::getline(list, line)) {
    if (line.rfind("fonts-", 0) != 0) continue;
    const std::string package = line.substr(0, line.find_first_of(" \t#"));
    QProcess dpkg;
    dpkg.start("dpkg", {"-L", QString::fromStdString(package)});
    if (!dpkg.waitForFinished(30000) || dpkg.exitCode() != 0) {
      problems.push_back(package + " is listed but not installed (scripts/setup installs it)");
      continue;
    }
    for (const QString& path : QString::fromUtf8(dpkg.readAllStandardOutput()).split('\n'))
      if (QRegularExpression(R"(\.(ttf|otf|ttc)$)", QRegularExpression::CaseInsensitiveOption).match(path).hasMatch())
        files.push_back(path.toStdString());
  }
  return files;
}

std::string describe(char32_t c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
  return std::string(code) + " '" + QString::fromUcs4(&c, 1).toStdString() + "'";
}

TEST(GlyphTest, EveryCharacterTheWindowShowsHasAGlyphInTheInstalledFonts) {
  Characters wanted = form_characters();
  for (const auto& [c, where] : source_literal_characters(fs::path(PLIMORA_SOURCE_DIR) / "app")) wanted.emplace(c, where);
  add_text(wanted, QString::fromStdString(folder_warning_detail("/home/kim/다운로드", {true, "다운로드 폴더"}, "권한 오류")),
           "folder warning detail");
  ASSERT_GT(wanted.size(), 200u);  // the form alone holds hundreds of Hangul syllables
  ASSERT_TRUE(wanted.count(U'📂'));

  std::vector<std::string> problems;
  std::vector<QRawFont> fonts;
  for (const std::string& file : installed_font_files(problems)) {
    QRawFont font(QString::fromStdString(file), 12);
    if (font.isValid()) fonts.push_back(font);
  }
  ASSERT_FALSE(fonts.empty()) << "no font files in the font packages of scripts/packages.txt";

  // The window's font with Qt's own fallbacks: what the form and the boxes are drawn with.
  const QFontMetrics window_font(QFont("NanumGothic", 10));
  for (const auto& [c, where] : wanted) {
    const bool in_package =
        std::any_of(fonts.begin(), fonts.end(), [c = c](const QRawFont& f) { return f.supportsCharacter(c); });
    if (!in_package) problems.push_back(describe(c) + " (" + where + ") is in no font of the set-up's font packages");
    else if (!window_font.inFontUcs4(c)) problems.push_back(describe(c) + " (" + where + ") is not found by the window's font");
  }
  std::string report;
  for (const std::string& p : problems) report += "\n  " + p;
  EXPECT_TRUE(problems.empty()) << problems.size() << " characters without a glyph:" << report;
}

}  // namespace
}  // namespace plimora
