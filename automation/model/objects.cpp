// Equations, endnotes and pictures of the document model.
#include <QByteArray>
#include <QFile>
#include <QImageReader>
#include <QSize>
#include <QString>
#include <algorithm>

#include "hwp/builders.h"
#include "automation/model/document_model.h"
#include "core/ustring.h"

namespace plimora::automation {

namespace {
std::u16string to_u16(const std::string& utf8) {
  const QString s = QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
  return std::u16string(reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size()));
}
}  // namespace

// EquationCreate: an equation object at the caret with the HEqEdit items: script `string`,
// `EqFontName`, `Version`, `BaseUnit` (1/100 pt) and `TreatAsChar`; its box is estimated
// from the script's layout.
void DocumentModel::insert_equation(const ParameterSet& set) {
  const long long base = set.ItemInt("BaseUnit", 1000);
  if (base <= 0) throw HwpError("EquationCreate: bad BaseUnit " + std::to_string(base));
  const std::string font = set.ItemText("EqFontName");
  const std::string version = set.ItemText("Version");
  hwp::Equation eq = hwp::make_equation(to_u16(set.ItemText("string")), static_cast<uint32_t>(base),
                                        font.empty() ? u"HancomEQN" : to_u16(font),
                                        version.empty() ? u"Equation Version 60" : to_u16(version),
                                        set.ItemInt("TreatAsChar", 1) != 0);
  insert_control(hwp::make_control(std::move(eq)));
}

// InsertEndnote: an endnote at the caret, made as the word processor makes one (its number
// and a space); the caret goes into the note's text after them.
void DocumentModel::insert_endnote() {
  const uint32_t shape = shape_at_caret();
  const uint16_t para_shape = doc_.styles.empty() ? paragraph().para_shape_id : doc_.styles[0].para_shape_id;
  auto ctrl = hwp::make_note(hwp::NoteKind::Endnote, 1, shape, para_shape, 0);
  insert_control(ctrl);
  caret_.path.push_back(Frame{ctrl, 0, 0, caret_.para});
  caret_.para = 0;
  caret_.pos = ctrl->as<hwp::Note>()->paragraphs[0].length();
  pending_shape_.reset();
}

// CloseEx: the caret leaves the note or table it is in and stands right after that control in
// the list around it. In the body it does nothing.
bool DocumentModel::close_ex() {
  anchor_.reset();
  block_ = BlockMode::None;
  if (caret_.path.empty()) return true;
  const Frame frame = caret_.path.back();
  std::vector<Frame> outer(caret_.path.begin(), caret_.path.end() - 1);
  ParaList l = list_of(outer);
  // WCHAR offset just after the control in paragraph i, if it stands there.
  auto after_control = [&](std::size_t i) -> std::optional<std::size_t> {
    std::size_t at = 0;
    for (const auto& e : l.at(i).content) {
      at += e.width();
      if (e.control == frame.control) return at;
    }
    return std::nullopt;
  };
  const std::size_t n = l.size();
  std::optional<std::size_t> para, at;
  if (frame.outer_para < n && (at = after_control(frame.outer_para))) para = frame.outer_para;
  for (std::size_t i = 0; !para && i < n; ++i)
    if ((at = after_control(i))) para = i;
  pending_shape_.reset();
  if (!para) {
    caret_ = Place{outer, 0, 0};
    return false;
  }
  caret_ = Place{outer, *para, *at};
  return true;
}

// Endnotes are numbered 1, 2, ... in the order they stand in the body, with the numbers
// they show.
void DocumentModel::number_endnotes() {
  uint32_t n = 0;
  std::function<void(std::vector<hwp::Paragraph>&)> walk = [&](std::vector<hwp::Paragraph>& paras) {
    for (auto& p : paras)
      for (auto& e : p.content) {
        if (!e.control) continue;
        if (auto* note = e.control->as<hwp::Note>()) {
          if (note->kind != hwp::NoteKind::Endnote) continue;
          note->number = ++n;
          for (auto& np : note->paragraphs)
            for (auto& ne : np.content)
              if (ne.control)
                if (auto* an = ne.control->as<hwp::AutoNumber>())
                  if (an->kind == hwp::AutoNumberKind::Endnote) an->number = static_cast<uint16_t>(n);
        } else if (auto* t = e.control->as<hwp::Table>()) {
          for (auto& c : t->cells) walk(c.paragraphs);
        }
      }
  };
  for (auto& s : doc_.sections) walk(s.paragraphs);
}

// InsertPicture: the picture anchored at the caret, embedded (or linked), sized
// width_mm x height_mm; with no size given, its own size at its resolution (96 dpi when it
// has none). A file that is missing or not an image raises HwpError.
bool DocumentModel::InsertPicture(const std::string& path, bool embedded, int size_option, bool reverse,
                                  bool watermark, int effect, double width_mm, double height_mm) {
  check_live("InsertPicture");
  (void)size_option;
  (void)reverse;
  (void)watermark;
  const QString qpath = QString::fromUtf8(path.c_str());
  QFile file(qpath);
  if (!file.exists()) throw HwpError("InsertPicture: file not found: " + path);
  if (!file.open(QIODevice::ReadOnly)) throw HwpError("InsertPicture: cannot read " + path);
  const QByteArray bytes = file.readAll();
  file.close();
  QImageReader reader(qpath);
  const QByteArray format = reader.format();
  const QSize size = reader.size();
  if (format.isEmpty() || !size.isValid()) throw HwpError("InsertPicture: not an image: " + path);
  std::string ext = format.toLower().toStdString();
  if (ext == "jpeg") ext = "jpg";

  hwp::BinData bin;
  bin.kind = embedded ? hwp::BinDataKind::Embedding : hwp::BinDataKind::Link;
  bin.extension = std::u16string(ext.begin(), ext.end());
  if (embedded) {
    if (!bin_store_ && !bin_store_failed_) {
      try {
        bin_store_ = std::make_shared<hwp::BinStore>();
      } catch (const std::exception&) {
        bin_store_failed_ = true;
      }
    }
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (bin_store_) {
      try {
        bin.stored = bin_store_->append(data, static_cast<std::size_t>(bytes.size()));
        bin.store = bin_store_;
      } catch (const std::exception&) {
        bin.store.reset();  // a full disk: this one stays in memory
      }
    }
    if (!bin.store) bin.bytes.assign(data, data + bytes.size());
  } else {
    bin.absolute_path = to_u16(path);
    bin.relative_path = bin.absolute_path;
  }
  hwp::Picture pic;
  pic.bin_data_id = doc_.add_bin_data(std::move(bin));
  const double dpi = 96.0;
  pic.original_width = static_cast<int32_t>(std::lround(size.width() * hwp::kUnitsPerInch / dpi));
  pic.original_height = static_cast<int32_t>(std::lround(size.height() * hwp::kUnitsPerInch / dpi));
  const bool sized = width_mm > 0 && height_mm > 0;
  pic.common.width = sized ? static_cast<uint32_t>(hwp::mm_to_units(width_mm)) : static_cast<uint32_t>(pic.original_width);
  pic.common.height = sized ? static_cast<uint32_t>(hwp::mm_to_units(height_mm)) : static_cast<uint32_t>(pic.original_height);
  // The word processor places an inserted picture as its own block: text above and below,
  // none beside it, at the top of the paragraph and the left of the column.
  pic.common.set_placement(hwp::VertRelTo::Para, hwp::HorzRelTo::Column, hwp::TextWrap::TopAndBottom);
  pic.common.set_treat_as_char(false);
  pic.effect = static_cast<uint8_t>(std::clamp(effect, 0, 3));
  insert_control(hwp::make_control(std::move(pic)));
  return true;
}

}  // namespace plimora::automation
