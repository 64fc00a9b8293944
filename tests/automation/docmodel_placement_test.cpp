// Where the document model places the objects a conversion makes, read back from the saved
// file's records and compared with what the word processor wrote for the same kind of object
// in its own documents: equations and tables as characters, a table made floating, and an
// inserted picture floating at the top of its paragraph with text above and below.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QImage>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "automation/model/document_model.h"
#include "docmodel_calls.h"
#include "hwp/compound_file.h"
#include "hwp/deflate.h"
#include "hwp/record.h"
#include "tests/support/reference_samples.h"

using namespace docmodel_calls;
using plimora::automation::DocumentModel;
namespace fs = std::filesystem;
namespace hwp = plimora::hwp;

namespace {

// The object common header of a CTRL_HEADER record, as the file carries it.
struct ObjectHeader {
  uint32_t attr = 0;
  int32_t vertical_offset = 0;
  int32_t horizontal_offset = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t z_order = 0;
  std::array<int16_t, 4> margins{};
};

template <typename T> T at(const std::vector<uint8_t>& d, std::size_t off) {
  T v{};
  if (off + sizeof(T) <= d.size()) std::memcpy(&v, d.data() + off, sizeof(T));
  return v;
}

ObjectHeader header_of(const hwp::Record& r) {
  ObjectHeader h;
  h.attr = at<uint32_t>(r.data, 4);
  h.vertical_offset = at<int32_t>(r.data, 8);
  h.horizontal_offset = at<int32_t>(r.data, 12);
  h.width = at<uint32_t>(r.data, 16);
  h.height = at<uint32_t>(r.data, 20);
  h.z_order = at<int32_t>(r.data, 24);
  for (int i = 0; i < 4; ++i) h.margins[i] = at<int16_t>(r.data, 28 + 2 * static_cast<std::size_t>(i));
  return h;
}

// The placement fields of an attribute word, readable in a failure message.
std::string placement(uint32_t a) {
  static const char* const vert[] = {"paper", "page", "para", "?"};
  static const char* const horz[] = {"paper", "page", "column", "para"};
  static const char* const wrap[] = {"square", "top-and-bottom", "behind", "in-front", "?", "?", "?", "?"};
  std::ostringstream s;
  s << std::hex << "0x" << a << std::dec << ((a & 1) ? " as-char" : " floating") << " vert=" << vert[(a >> 3) & 3]
    << " horz=" << horz[(a >> 8) & 3] << " wrap=" << wrap[(a >> 21) & 7] << " numbering=" << ((a >> 26) & 7);
  return s.str();
}

// The records of a file's first section, inflated when the file says so.
std::vector<hwp::Record> section_records(const fs::path& file) {
  const hwp::StreamMap streams = hwp::read_compound_file(file.string());
  const std::vector<uint8_t>& header = streams.at("FileHeader");
  const bool compressed = at<uint32_t>(header, 36) & 1;
  const std::vector<uint8_t>& raw = streams.at("BodyText/Section0");
  return hwp::parse_records(compressed ? hwp::inflate_raw(raw) : raw);
}

// The first object header with `ctrl_id` ("tbl ", "eqed", "gso "), and the line segment of
// the paragraph that holds it.
struct Found {
  ObjectHeader object;
  int32_t first_line_top = -1;
};
Found find_object(const std::vector<hwp::Record>& records, const char* ctrl_id) {
  const uint32_t id = hwp::make_ctrl_id(ctrl_id[0], ctrl_id[1], ctrl_id[2], ctrl_id[3]);
  int32_t line_top = -1;
  for (const auto& r : records) {
    if (r.tag == hwp::kTagParaLineSeg && r.level == 1) line_top = at<int32_t>(r.data, 4);
    if (r.tag == hwp::kTagCtrlHeader && at<uint32_t>(r.data, 0) == id) return Found{header_of(r), line_top};
  }
  ADD_FAILURE() << "no " << ctrl_id << " object";
  return Found{};
}

class DocModelPlacement : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("plimora-placement-" + std::to_string(::getpid()) + "-" +
                                        testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string picture_file() const {
    QImage img(120, 80, QImage::Format_RGB32);
    img.fill(QColor(30, 90, 200));
    const std::string p = (dir_ / "figure.png").string();
    EXPECT_TRUE(img.save(QString::fromStdString(p), "PNG"));
    return p;
  }

  fs::path saved(DocumentModel& m, const std::string& name) const {
    const fs::path out = dir_ / name;
    EXPECT_TRUE(m.SaveAs(out.string()));
    return out;
  }

  fs::path dir_;
};

void floating_table(plimora::automation::HwpAutomation& h) {
  auto act = h.CreateAction("TableCreate");
  ParameterSet set = act.CreateSet();
  act.GetDefault(set);
  set.SetItem("Rows", 2LL);
  set.SetItem("Cols", 2LL);
  set.CreateItemSet("TableProperties", "Table").SetItem("TreatAsChar", 0LL);
  act.Execute(set);
}

TEST_F(DocModelPlacement, ObjectsStandAsTheWordProcessorPlacesThem) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  struct Case {
    const char* what;
    const char* ctrl_id;
    std::function<void(DocumentModel&, const std::string&)> make;
    const char* sample;  // a genuine document with an object of this placement first
  };
  const Case cases[] = {
      {"equation as a character", "eqed",
       [](DocumentModel& m, const std::string&) { equation(m, "x ^{2} + 1", 10); }, "latex.hwp"},
      {"table as a character", "tbl ", [](DocumentModel& m, const std::string&) { create_table(m, 2, 3); },
       "multicolumns-layout.hwp"},
      {"floating table", "tbl ", [](DocumentModel& m, const std::string&) { floating_table(m); }, "table.hwp"},
      {"inserted picture", "gso ",
       [](DocumentModel& m, const std::string& png) { m.InsertPicture(png, true, 1, false, false, 0, 40, 25); },
       "shapepict-scaled.hwp"},
  };
  const std::string png = picture_file();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    DocumentModel m;
    prepare_document(m, 10);
    wording(m, "앞 문장 ", 10);
    c.make(m, png);
    const ObjectHeader ours = find_object(section_records(saved(m, "placed.hwp")), c.ctrl_id).object;
    const ObjectHeader genuine = find_object(section_records(plimora::testing::hwp_sample(c.sample)), c.ctrl_id).object;
    EXPECT_EQ(placement(ours.attr), placement(genuine.attr));
    EXPECT_EQ(ours.vertical_offset, genuine.vertical_offset);
    EXPECT_EQ(ours.horizontal_offset, genuine.horizontal_offset);
    EXPECT_EQ(ours.margins, genuine.margins);
  }
}

// The text of a paragraph whose picture stands at its top starts below the picture, as the
// word processor's line segments say in its documents; a picture is no taller line.
TEST_F(DocModelPlacement, TextStartsBelowAFloatingPicture) {
  PLIMORA_NEEDS_HWP_SAMPLES();
  const Found genuine = find_object(section_records(plimora::testing::hwp_sample("shapepict-scaled.hwp")), "gso ");
  EXPECT_EQ(genuine.first_line_top, static_cast<int32_t>(genuine.object.height));

  DocumentModel m;
  prepare_document(m, 10);
  m.InsertPicture(picture_file(), true, 1, false, false, 0, 40, 25);
  wording(m, "그림 아래 글", 10);
  const Found ours = find_object(section_records(saved(m, "below.hwp")), "gso ");
  EXPECT_EQ(ours.object.height, static_cast<uint32_t>(hwp::mm_to_units(25)));
  EXPECT_EQ(ours.first_line_top, static_cast<int32_t>(ours.object.height));
}

// Objects stack in the order they are made, across kinds, continuing over what an opened
// document already holds.
TEST_F(DocModelPlacement, ObjectsStackInTheOrderTheyAreMade) {
  DocumentModel m;
  prepare_document(m, 10);
  equation(m, "a", 10);
  m.InsertPicture(picture_file(), true, 1, false, false, 0, 20, 10);
  equation(m, "b", 10);
  const fs::path first = saved(m, "stack.hwp");

  DocumentModel again;
  ASSERT_TRUE(again.Open(first.string(), "HWP", ""));
  again.MovePos(3);
  create_table(again, 1, 1);
  std::vector<int32_t> order;
  for (const auto& r : section_records(saved(again, "stack2.hwp")))
    if (r.tag == hwp::kTagCtrlHeader && r.data.size() >= 40) {
      const uint32_t id = at<uint32_t>(r.data, 0);
      if (id == hwp::kCtrlEquation || id == hwp::kCtrlShape || id == hwp::kCtrlTable) order.push_back(header_of(r).z_order);
    }
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3}));
}

}  // namespace
