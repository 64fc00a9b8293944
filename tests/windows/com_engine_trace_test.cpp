// The engine's text typing and equation insertion through COM make, call for call, the
// calls the recording automation traces for the same input.
#include "automation/recording_automation.h"
#include "com_fixture.h"
#include "sample_typing.h"

namespace plimora::wintest {
namespace {

using ComEngine = ComTest;

TEST_P(ComEngine, SamplesTypedThroughComMatchTheRecordingTrace) {
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(sample.name);
    automation::RecordingAutomation recording;
    recording.set_trace_queries(true);
    for (const auto& cell : sample.cells) recording.push_key_indicator_cell(cell);
    ASSERT_EQ(type_sample(recording, sample), 0);
    ASSERT_GT(recording.trace().size(), 10u);

    {
      auto& hwp = start({{}, sample.cells});
      EXPECT_EQ(type_sample(hwp, sample), 0);
    }
    finish();
    const auto through_com = trace();
    EXPECT_EQ(through_com, recording.trace()) << "through COM:\n" << joined(through_com) << "recorded:\n"
                                              << joined(recording.trace());
  }
}

PLIMORA_COM_KINDS(ComEngine);

}  // namespace
}  // namespace plimora::wintest
