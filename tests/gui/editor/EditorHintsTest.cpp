/*
 * Checks which line the cat bubble shows when a parameter changes, mostly through one
 * parameterised table. HintFixture's changeAndRead moves the clock past the 8 s spacing, puts a
 * "-" placeholder in the bubble, changes the parameter and reads the bubble back. An empty result
 * means the change produced no line. Further tests cover tape bias near calibration, a one-time
 * tip that comments-off must not use up, a burst of changes that yields one line, and the editor's
 * commentOn handlers picking their line from a value.
 */
#include "gui/editor/KestrelDuneAudioProcessorEditor.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace editorhintstest
{
namespace
{
using Editor = KestrelDuneAudioProcessorEditor;

struct HintFixture
{
    // Declared first so the welcome screen is already off when the editor below is created.
    guitest::ScopedEnvironmentVariable noWelcome { "KD_SCREEN_BOOT", juce::String ("0") };
    guitest::ManualClock clock { 100000.0 };
    guitest::GuiFixture fixture;
    std::unique_ptr<Editor> editor { dynamic_cast<Editor*> (fixture.processor.createEditor()) };

    // Changes the parameter after the spacing has passed and returns what the
    // bubble says then ("" when the change said nothing).
    juce::String changeAndRead (const juce::String& id, float plain)
    {
        clock.advanceMs (8000.0);
        // The placeholder lets a silent change be told apart from one that repeats the bubble's
        // earlier text.
        editor->showCatComment ("-", 10);
        fixture.setParameter (id, plain);
        const auto text = editor->getCatBubble()->getText();
        return text == "-" ? juce::String() : text;
    }
};

struct HintCase
{
    const char* parameter;
    float value;
    const char* expectedStart; // "" = nothing is said
};

// Lets gtest print a failing row as "parameter=value" instead of raw bytes.
void PrintTo (const HintCase& c, std::ostream* os) { *os << c.parameter << "=" << c.value; }

class EditorHintRows : public ::testing::TestWithParam<HintCase> {};
} // namespace

TEST_P (EditorHintRows, SayTheirLineOrNothing)
{
    HintFixture f;
    const auto& c = GetParam();
    const auto said = f.changeAndRead (c.parameter, c.value);
    // An empty expectedStart means the change must leave the placeholder in place.
    if (juce::String (c.expectedStart).isEmpty())
        EXPECT_TRUE (said.isEmpty()) << said;
    else
        EXPECT_TRUE (said.startsWith (c.expectedStart)) << said;
}

INSTANTIATE_TEST_SUITE_P (Table, EditorHintRows, ::testing::Values (
    HintCase { "tuningScale", 10.0f, "Chromatic scale removes" },
    HintCase { "tuningScale", 3.0f, "Scale changed." },
    HintCase { "oversampling", 1.0f, "OS 2X is the final-quality" },
    HintCase { "eqMode", 1.0f, "EQ CLEANUP dynamically" },
    HintCase { "eqMode", 2.0f, "EQ COLOUR mode" },
    HintCase { "dynPeakFirst", 0.0f, "Signal flow is Level into Peak" },
    HintCase { "deesserPlacement", 0.0f, "De-Esser PRE catches" },
    HintCase { "cleanModeView", 3.0f, "Click cleanup catches" },
    HintCase { "effectDelayDivision", 4.0f, "Dotted and triplet eighths" },
    HintCase { "effectDelayDivision", 0.0f, "Quarter-note delays" },
    HintCase { "effectReverbMode", 2.0f, "Plate reverb" },
    HintCase { "effectDelayDuck", 0.05f, "" },
    HintCase { "effectDelayDuck", 0.1f, "Delay DUCK sidechains" },
    HintCase { "micPreAutoGain", 0.0f, "Mic Pre AUTO GAIN is off." },
    HintCase { "effectHarmonyOn", 1.0f, "Harmony is POST-only" },
    HintCase { "effectType", 2.0f, "" /* the Vocal Tools window is closed */ }),
    [] (const ::testing::TestParamInfo<HintCase>& p)
    {
        // Appending the row index keeps repeated parameters unique, e.g. "effectDelayDuck_11" and
        // "effectDelayDuck_12".
        return (juce::String (p.param.parameter) + "_" + juce::String (p.index)).toStdString();
    });

TEST (EditorHints, BiasSpeaksOnlyAwayFromCalibration)
{
    HintFixture f;
    // -0.2 may produce either of two bias lines; 0.1 counts as near calibration and produces none.
    const auto said = f.changeAndRead ("tapeBias", -0.2f);
    EXPECT_TRUE (said.startsWith ("BIAS moves") || said.startsWith ("CAL is the centred")) << said;
    EXPECT_TRUE (f.changeAndRead ("tapeBias", 0.1f).isEmpty());
}

TEST (EditorHints, OneTimeTipShowsOnceAndIsNotUsedUpWhileCommentsAreOff)
{
    HintFixture f;
    // Result 26 toggles comments, so the same call is used to switch them off here and back on
    // below.
    f.editor->handleSettingsMenuResult (26, f.editor->makeSettingsMenuLayout()); // comments off
    EXPECT_TRUE (f.changeAndRead ("cleanAuditionDelta", 1.0f).isEmpty());
    // Written directly, with no clock advance, so the next changeAndRead is again a 0 → 1 change.
    f.fixture.setParameter ("cleanAuditionDelta", 0.0f);
    f.editor->handleSettingsMenuResult (26, f.editor->makeSettingsMenuLayout()); // on again

    EXPECT_TRUE (f.changeAndRead ("cleanAuditionDelta", 1.0f).startsWith ("DELTA auditions only"));
    EXPECT_DOUBLE_EQ (f.editor->getCatBubble()->getEndTimeMs(), f.clock.getMs() + 8000.0);
    f.fixture.setParameter ("cleanAuditionDelta", 0.0f);
    EXPECT_TRUE (f.changeAndRead ("cleanAuditionDelta", 1.0f).isEmpty()) << "once per editor";

    // The second editor is created before the first is destroyed, so its tip state is fresh and
    // not inherited from the editor that already used the tip.
    std::unique_ptr<Editor> next (dynamic_cast<Editor*> (f.fixture.processor.createEditor()));
    f.editor.reset();
    f.fixture.setParameter ("cleanAuditionDelta", 0.0f);
    f.clock.advanceMs (8000.0);
    f.fixture.setParameter ("cleanAuditionDelta", 1.0f);
    EXPECT_TRUE (next->getCatBubble()->getText().startsWith ("DELTA auditions only")) << "a new editor has the tip again";
}

TEST (EditorHints, ManyChangesAtOnceSayAtMostOneLine)
{
    HintFixture f;
    // The clock moves forward once, so only the first of the three changes finds the spacing
    // passed.
    f.clock.advanceMs (8000.0);
    f.fixture.setParameter ("eqMode", 1.0f);
    const auto first = f.editor->getCatBubble()->getText();
    f.fixture.setParameter ("tuningScale", 10.0f);
    f.fixture.setParameter ("effectReverbMode", 3.0f);
    EXPECT_EQ (f.editor->getCatBubble()->getText(), first);
}

TEST (EditorChangeComments, HandlersPickTheirLineByIndex)
{
    HintFixture f;
    // Each call gets its own 8 s advance, so every handler is free to speak.
    auto said = [&f] (auto&& call)
    {
        f.clock.advanceMs (8000.0);
        call();
        return f.editor->getCatBubble()->getText();
    };

    EXPECT_TRUE (said ([&] { f.editor->commentOnDelayDivisionChange (1.0f); }).startsWith ("Quarter-note"));
    EXPECT_TRUE (said ([&] { f.editor->commentOnDelayDivisionChange (4.0f); }).startsWith ("Dotted and triplet"));
    EXPECT_TRUE (said ([&] { f.editor->commentOnInputFilterChange ("PHONE"); }).startsWith ("PHONE narrows"));
    EXPECT_TRUE (said ([&] { f.editor->commentOnTapeSpeedChange (7.0f); }).startsWith ("30 ips")) << "anything else is 30 ips";
    EXPECT_TRUE (said ([&] { f.editor->commentOnMicPreTypeChange (1.0f); }).startsWith ("Transformer"));
    // 0.66 is a normalised value, not an index, and it still selects the Hard Tune line.
    EXPECT_TRUE (said ([&] { f.editor->commentOnTuningStyleChange (0.66f); }).startsWith ("Hard Tune")) << "a normalised value";
}
} // namespace editorhintstest
