/*
 * Compares every parameter the host sees in the built bundle against a fixed table kept in this
 * file. The table string is parsed into one record per row, in host order. The first test asks the
 * host tool for JSON and checks each entry's ID, VST3 ID, name, label, automation flag, kind and
 * default. Float defaults are mapped back to plain values through a locally built processor's own
 * parameters. Meta flags are also read from that processor. The second test checks the
 * tab-separated listing, then passes every listed ID to --set in a single info run.
 */
#include "processor/KestrelDuneAudioProcessor.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace parametertabletest
{
// The host's view of every parameter, read through the VST3 layer from the
// built bundle by kd-host, checked against the published parameter table.

namespace
{
// host order | ID | name | kind | default (plain, choice index or 0/1) | steps | label | automatable | meta
const char* const expectedTable = R"TABLE(
1|globalBypass|Bypass|bool|0|2||1|0
2|mode|Mode|choice|1|2||1|0
3|oversampling|Oversampling|choice|1|2||1|0
4|meterSource|Meter Source|choice|1|2||0|0
5|analyzerSource|Analyzer Source|choice|1|2||0|0
6|analyzerHold|Hold|bool|0|2||0|0
7|inputGainDb|Input Gain|float|0|0|dB|1|0
8|outputGainDb|Output Gain|float|0|0|dB|1|0
9|inputEnabled|Input Enabled|bool|1|2||1|0
10|inputMono|Input Mono|bool|0|2||1|0
11|inputPolarity|Input Polarity|bool|0|2||1|0
12|inputHpfEnable|Input HPF|bool|0|2||1|0
13|inputHpfHz|Input HPF Hz|float|80|0|Hz|1|0
14|inputLpfEnable|Input LPF|bool|0|2||1|0
15|inputLpfHz|Input LPF Hz|float|20000|0|Hz|1|0
16|cleanOn|Clean|bool|0|2||1|0
17|cleanGateAmount|Gate|float|0|0||1|0
18|cleanGateAttackMs|Attack|float|1.5|0|ms|1|0
19|cleanGateReleaseMs|Release|float|120|0|ms|1|0
20|cleanGateAuto|Gate Auto|bool|1|2||1|0
21|cleanDeroomAmount|Deroom Amount|float|0|0||1|0
22|cleanDeroomTailMs|Deroom Tail|float|120|0|ms|1|0
23|cleanDeroomPresence|Deroom Presence|float|0|0||1|0
24|cleanDenoiseAmount|Denoise Amount|float|0|0||1|0
25|cleanDenoiseSmoothMs|Denoise Smooth|float|40|0|ms|1|0
26|cleanDenoisePresence|Denoise Presence|float|0|0||1|0
27|cleanClickSensitivity|Click Sensitivity|float|0|0||1|0
28|cleanClickWindowMs|Click Window|float|20|0|ms|1|0
29|cleanDebreathAmount|De-Breath Amount|float|0|0||1|0
30|cleanDebreathSensitivity|De-Breath Natural|float|0.5|0||1|0
31|cleanDebreathML|De-Breath ML Mode|bool|1|2||1|0
32|cleanModeView|Clean Mode|choice|0|5||0|0
33|cleanAuditionDelta|Clean Audition Delta|bool|0|2||1|1
34|micPreOn|Mic Pre|bool|0|2||1|0
35|micPreAutoGain|Mic Pre Auto Gain|bool|1|2||1|0
36|micPreType|Type|choice|0|3||1|0
37|micPreDrive|Drive|float|0|0||1|0
38|micPreMode|Focus|choice|1|3||1|0
39|micPreMix|Mix|float|1|0||1|0
40|eqOn|EQ|bool|0|2||1|0
41|eqAutoGain|EQ Gain Aware|bool|1|2||1|0
42|eqMode|EQ Mode|choice|0|3||1|0
43|voiceRange|Voice Range|choice|0|4||1|0
44|cleanupTune|Cleanup Tune|float|0|0||1|0
45|cleanupMudOffset|Cleanup Mud Offset|float|0|0||1|0
46|cleanupBoxOffset|Cleanup Box Offset|float|0|0||1|0
47|cleanupQ|Cleanup Q|float|1|0||1|0
48|mud|Mud|float|0|0||1|0
49|box|Box|float|0|0||1|0
50|eqColourWarmth|Colour Warmth|float|0|0||1|0
51|eqColourHoney|Colour Honey|float|0|0||1|0
52|eqColourBite|Colour Bite|float|0|0||1|0
53|eqColourSilk|Colour Silk|float|0|0||1|0
54|eqColourCharacter|Colour Character|choice|0|2||1|0
55|body|Body|float|0|0||1|0
56|clarity|Clarity|float|0|0||1|0
57|air|Air|float|0|0||1|0
58|bodyHz|Body Freq|float|105|0|Hz|1|0
59|clarityHz|Clarity Freq|float|3000|0|Hz|1|0
60|airHz|Air Freq|float|10000|0|Hz|1|0
61|bodyQ|Body Q|float|1|0||1|0
62|clarityQ|Clarity Q|float|0.7|0||1|0
63|airQ|Air Q|float|0.707|0||1|0
64|bodyType|Body Type|choice|0|5||1|0
65|clarityType|Clarity Type|choice|0|5||1|0
66|airType|Air Type|choice|2|5||1|0
67|eqCleanupDelta|EQ Cleanup Delta|bool|0|2||1|1
68|peqOn_1|PEQ 1 On|bool|0|2||1|0
69|peqFreq_1|PEQ 1 Freq|float|1000|0|Hz|1|0
70|peqGain_1|PEQ 1 Gain|float|0|0|dB|1|0
71|peqQ_1|PEQ 1 Q|float|1|0||1|0
72|peqType_1|PEQ 1 Type|choice|0|5||1|0
73|peqOn_2|PEQ 2 On|bool|0|2||1|0
74|peqFreq_2|PEQ 2 Freq|float|1000|0|Hz|1|0
75|peqGain_2|PEQ 2 Gain|float|0|0|dB|1|0
76|peqQ_2|PEQ 2 Q|float|1|0||1|0
77|peqType_2|PEQ 2 Type|choice|0|5||1|0
78|peqOn_3|PEQ 3 On|bool|0|2||1|0
79|peqFreq_3|PEQ 3 Freq|float|1000|0|Hz|1|0
80|peqGain_3|PEQ 3 Gain|float|0|0|dB|1|0
81|peqQ_3|PEQ 3 Q|float|1|0||1|0
82|peqType_3|PEQ 3 Type|choice|0|5||1|0
83|peqOn_4|PEQ 4 On|bool|0|2||1|0
84|peqFreq_4|PEQ 4 Freq|float|1000|0|Hz|1|0
85|peqGain_4|PEQ 4 Gain|float|0|0|dB|1|0
86|peqQ_4|PEQ 4 Q|float|1|0||1|0
87|peqType_4|PEQ 4 Type|choice|0|5||1|0
88|peqOn_5|PEQ 5 On|bool|0|2||1|0
89|peqFreq_5|PEQ 5 Freq|float|1000|0|Hz|1|0
90|peqGain_5|PEQ 5 Gain|float|0|0|dB|1|0
91|peqQ_5|PEQ 5 Q|float|1|0||1|0
92|peqType_5|PEQ 5 Type|choice|0|5||1|0
93|peqOn_6|PEQ 6 On|bool|0|2||1|0
94|peqFreq_6|PEQ 6 Freq|float|1000|0|Hz|1|0
95|peqGain_6|PEQ 6 Gain|float|0|0|dB|1|0
96|peqQ_6|PEQ 6 Q|float|1|0||1|0
97|peqType_6|PEQ 6 Type|choice|0|5||1|0
98|peqOn_7|PEQ 7 On|bool|0|2||1|0
99|peqFreq_7|PEQ 7 Freq|float|1000|0|Hz|1|0
100|peqGain_7|PEQ 7 Gain|float|0|0|dB|1|0
101|peqQ_7|PEQ 7 Q|float|1|0||1|0
102|peqType_7|PEQ 7 Type|choice|0|5||1|0
103|peqOn_8|PEQ 8 On|bool|0|2||1|0
104|peqFreq_8|PEQ 8 Freq|float|1000|0|Hz|1|0
105|peqGain_8|PEQ 8 Gain|float|0|0|dB|1|0
106|peqQ_8|PEQ 8 Q|float|1|0||1|0
107|peqType_8|PEQ 8 Type|choice|0|5||1|0
108|deesserOn|De-Esser|bool|0|2||1|0
109|deesserAmount|Amount|float|0.25|0||1|0
110|deesserFreqHz|Frequency|float|6500|0|Hz|1|0
111|deesserPlacement|PRE/POST|choice|1|2||1|0
112|deesserWidth|Width|float|0.62|0||1|0
113|deesserSens|Sensitivity|float|0.5|0||1|0
114|deesserReleaseMs|Release|float|90|0|ms|1|0
115|deesserDelta|De-Esser Delta|bool|0|2||1|0
116|deesserAdvOpen|De-Esser ADV|bool|0|2||0|0
117|dynamicsOn|Dynamics|bool|0|2||1|0
118|dynAutoGain|Dynamics Auto Gain|bool|1|2||1|0
119|dynStyle|Input Push|choice|1|3||1|0
120|dynAdvOpen|Dynamics ADV|bool|0|2||0|0
121|dynPeakFirst|Peak -> Level|bool|1|2||1|0
122|peak|Peak Input|float|0|0||1|0
123|peakRatio|Peak Ratio|float|8|0||1|0
124|peakAttackMs|Peak Attack|float|0.08|0||1|0
125|peakReleaseMs|Peak Release|float|120|0||1|0
126|level|Level Reduction|float|0|0||1|0
127|levelRatio|Level Ratio|float|3.5|0||1|0
128|levelAttackMs|Level Attack|float|10|0||1|0
129|levelReleaseMs|Level Release|float|1500|0||1|0
130|dynMix|Parallel Mix|float|1|0||1|0
131|tapeOn|Tape|bool|0|2||1|0
132|tapeAutoGain|Tape Auto Gain|bool|1|2||1|0
133|tapeMode|Tape Speed|choice|2|3||1|0
134|tapeAdvOpen|Tape ADV|bool|0|2||0|0
135|tapeSat|Saturation|float|0.09|0||1|0
136|tapePush|Tape Push|float|0|0|dB|1|0
137|tapeTone|Tape Tone|float|0|0||1|0
138|tapeBias|Tape Bias|float|0|0||1|0
139|tapeBump|Tape Head Bump|float|0.45|0||1|0
140|tapeVibe|Flutter|float|0|0||1|0
141|tapeWow|Wow|float|0|0||1|0
142|tuningOn|Tuning|bool|0|2||1|0
143|tuningMode|Tuning Mode|choice|0|3||1|0
144|tuningKey|Tuning Key|choice|12|13||1|0
145|tuningScale|Tuning Scale|choice|0|11||1|0
146|tuningAmount|Tuning Amount|float|0.6|0||1|0
147|tuningAttack|Tuning Attack|float|0.25|0||1|0
148|tuningSmoothing|Tuning Smoothing|float|0.55|0||1|0
149|tuningHumanize|Tuning Humanize|float|0.35|0||1|0
150|tuningFormant|Tuning Formant|float|0.5|0||1|0
151|tuningRange|Tuning Range|float|12|0|st|1|0
152|tuningAutoRelease|Tuning Release|float|0.5|0||1|0
153|tuningStyle|Tuning Style|choice|3|4||0|0
154|effectOn|Effects|bool|0|2||1|0
155|effectType|Effect View|choice|0|4||0|0
156|effectHarmonyOn|Harmony|bool|0|2||1|0
157|effectHarmonyVoice1|Harmony Voice 1|choice|4|8||1|0
158|effectHarmonyVoice2|Harmony Voice 2|choice|0|8||1|0
159|effectHarmonyVoice3|Harmony Voice 3|choice|0|8||1|0
160|effectHarmonyLevel1|Harmony Level 1|float|0.8|0||1|0
161|effectHarmonyLevel2|Harmony Level 2|float|0.6|0||1|0
162|effectHarmonyLevel3|Harmony Level 3|float|0.5|0||1|0
163|effectHarmonyScaleAware|Harmony Scale Aware|bool|1|2||1|0
164|effectHarmonyMix|Harmony Mix|float|0.5|0||1|0
165|effectHarmonyWidth|Harmony Width|float|0.6|0||1|0
166|effectCharacterOn|Character|bool|0|2||1|0
167|effectCharacterShift|Character Formant|float|0|0||1|0
168|effectCharacterPitch|Character Pitch|float|0|0|st|1|0
169|effectCharacterSub|Character Sub|float|0|0||1|0
170|effectCharacterDrive|Character Drive|float|0|0||1|0
171|effectCharacterMonster|Character Body|float|0|0||1|0
172|effectCharacterMix|Character Mix|float|1|0||1|0
173|effectDelayOn|Delay|bool|0|2||1|0
174|effectDelayMode|Delay Mode|choice|0|4||1|0
175|effectDelaySync|Delay Sync|bool|0|2||1|0
176|effectDelayTimeMs|Delay Time|float|300|0|ms|1|0
177|effectDelayDivision|Delay Division|choice|2|6||1|0
178|effectDelayFeedback|Delay Feedback|float|0.35|0||1|0
179|effectDelayTone|Delay Tone|float|0.5|0||1|0
180|effectDelaySat|Delay Saturation|float|0|0||1|0
181|effectDelayDuck|Delay Duck|float|0|0||1|0
182|effectDelayWidth|Delay Width|float|0|0||1|0
183|effectDelayMix|Delay Mix|float|0.3|0||1|0
184|effectReverbOn|Reverb|bool|0|2||1|0
185|effectReverbMode|Reverb Mode|choice|1|4||1|0
186|effectReverbSize|Reverb Size|float|0.5|0||1|0
187|effectReverbPredelay|Reverb Predelay|float|20|0|ms|1|0
188|effectReverbTone|Reverb Tone|float|0.5|0||1|0
189|effectReverbSat|Reverb Saturation|float|0|0||1|0
190|effectReverbDuck|Reverb Duck|float|0|0||1|0
191|effectReverbWidth|Reverb Width|float|1|0||1|0
192|effectReverbMix|Reverb Mix|float|0.25|0||1|0
193|outputOn|Output|bool|1|2||1|0
194|outputAutoLevel|Auto Level|bool|0|2||0|0
195|outputLoudness|Push|float|0|0|dB|1|0
196|limiterOn|Limiter|bool|1|2||1|0
197|limiterCeilingDb|Ceiling|float|-1|0|dB|1|0
198|limiterReleaseMs|Release|float|100|0|ms|1|0
199|limiterLookaheadMs|Lookahead|float|2|0|ms|1|0
200|limiterAdvOpen|Limiter ADV|bool|0|2||0|0
)TABLE";

// One parsed row of the table.
struct ExpectedParameter
{
    // Zero-based position in the host's list: the table's first column minus one.
    int index = 0;
    juce::String id, name, kind, label;
    // For float rows this is the plain value. For bool rows it is 0 or 1, and for choice rows the
    // choice index.
    float defaultValue = 0.0f;
    // Zero for float rows, 2 for bool rows, and the number of choices for choice rows.
    int steps = 0;
    // These initialisers are overwritten for every parsed row.
    bool automatable = true, meta = false;
};

// Splits the table into lines and skips blank ones. The raw string begins and ends with a newline,
// which yields empty first and last lines. Each remaining line is cut on bars and read by
// position.
std::vector<ExpectedParameter> loadExpected()
{
    std::vector<ExpectedParameter> rows;
    for (const auto& line : juce::StringArray::fromLines (expectedTable))
    {
        if (line.trim().isEmpty())
            continue;

        // Cells are read by position, so an empty label between two bars must still produce its
        // own cell. Otherwise automatable and meta would shift.
        const auto cells = juce::StringArray::fromTokens (line, "|", {});
        ExpectedParameter p;
        p.index = cells[0].getIntValue() - 1;
        p.id = cells[1];
        p.name = cells[2];
        p.kind = cells[3];
        p.defaultValue = cells[4].getFloatValue();
        p.steps = cells[5].getIntValue();
        p.label = cells[6];
        // Only the exact text "1" counts as true; anything else, including a missing cell, reads
        // as false.
        p.automatable = cells[7] == "1";
        p.meta = cells[8] == "1";
        rows.push_back (p);
    }
    return rows;
}
} // namespace

// Every entry is checked with EXPECT, so one run reports all mismatching parameters, not only the
// first.
TEST (ParameterTable, hostSeesEveryParameterInOrderWithItsAttributes)
{
    const auto expected = loadExpected();
    // Guards the parsed table itself before anything is compared against the host.
    ASSERT_EQ (expected.size(), 200u);

    const auto run = testsupport::runHost ({ "params", testsupport::bundlePath().getFullPathName(), "--json" });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    const auto json = juce::JSON::parse (run.output);
    // getArray yields null when "parameters" is missing or not an array, for instance when the
    // output is not JSON.
    const auto* list = json["parameters"].getArray();
    ASSERT_NE (list, nullptr) << run.output;
    // Indexing by e.index below relies on exactly 200 hosted entries.
    ASSERT_EQ (list->size(), 200);

    // Plain defaults of float parameters are checked through the plug-in's own ranges.
    KestrelDuneAudioProcessor processor;
    auto& tree = processor.getParameters();

    for (const auto& e : expected)
    {
        // Hosted entries are matched by position, so a reordering shows as mismatched IDs.
        const auto& hosted = (*list)[e.index];
        // Tags every failure in this iteration with the table number and ID, for example "#199
        // limiterLookaheadMs".
        SCOPED_TRACE (("#" + juce::String (e.index + 1) + " " + e.id).toStdString());

        EXPECT_EQ (hosted["id"].toString(), e.id);
        EXPECT_EQ (hosted["vst3Id"].toString(), testsupport::vst3ParameterId (e.id));
        EXPECT_EQ (hosted["name"].toString(), e.name);
        EXPECT_EQ (hosted["label"].toString(), e.label);
        EXPECT_EQ ((bool) hosted["automatable"], e.automatable);

        // The host reports defaults normalised to 0..1.
        const auto hostedDefault = (float) (double) hosted["default"];

        // The normalised default is mapped to a plain value with the plug-in's own range. The
        // tolerance is the larger of 0.005 and 0.1 % of the default. It is 0.005 for a -1 dB
        // ceiling and 20 for a 20000 Hz low-pass.
        if (e.kind == "float")
        {
            EXPECT_FALSE ((bool) hosted["discrete"]);
            auto* own = tree.getParameter (e.id);
            ASSERT_NE (own, nullptr);
            const auto plain = own->convertFrom0to1 (hostedDefault);
            // A default between two steps shows as the nearest step ("airQ" 0.707 is 0.71).
            EXPECT_NEAR (plain, e.defaultValue, std::max (0.005f, 1.0e-3f * std::abs (e.defaultValue)));
        }
        else
        {
            // Bools and choices must both appear as discrete, with steps matching the table.
            EXPECT_TRUE ((bool) hosted["discrete"]);
            EXPECT_EQ ((int) hosted["steps"], e.steps);
            // A discrete default normalises as index / (steps - 1). Mode 1 of 2 gives 1.0, Focus 1
            // of 3 gives 0.5, and Tuning Key 12 of 13 gives 1.0.
            EXPECT_NEAR (hostedDefault, e.defaultValue / (float) (e.steps - 1), 1.0e-6f);
        }

        // VST3 has no meta flag, so it is read from the plug-in's own parameter.
        EXPECT_EQ (tree.getParameter (e.id)->isMetaParameter(), e.meta);
    }
}

// The plain table lists the string ID a user types after --set, with the VST3
// number beside it; every listed ID is one that --set takes.
TEST (ParameterTable, plainListingShowsTheIdsThatSetTakes)
{
    // The plain listing is read line by line, and each ID from it is then fed back to the host.
    const auto expected = loadExpected();
    const auto bundle = testsupport::bundlePath().getFullPathName();
    const auto run = testsupport::runHost ({ "params", bundle });
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Trimming drops the trailing newline, so the count is one header line plus one line per
    // parameter.
    auto lines = juce::StringArray::fromLines (run.output.trim());
    ASSERT_EQ (lines.size(), (int) expected.size() + 1) << run.output;
    EXPECT_TRUE (lines[0].startsWith ("index\tid\tvst3_id\tname\t")) << lines[0];

    juce::StringArray infoArgs { "info", bundle };
    for (const auto& e : expected)
    {
        // Row e.index + 1 skips the header line. Columns are index, ID, VST3 ID, name, and so on,
        // as the header check requires.
        const auto cells = juce::StringArray::fromTokens (lines[e.index + 1], "\t", {});
        SCOPED_TRACE (lines[e.index + 1].toStdString());
        EXPECT_EQ (cells[1], e.id);
        EXPECT_EQ (cells[2], testsupport::vst3ParameterId (e.id));
        EXPECT_EQ (cells[3], e.name);
        // Adds one --set per listed ID, each with the value 0, to a single info command.
        infoArgs.add ("--set");
        infoArgs.add (cells[1] + "=0");
    }

    // One rejected ID or value makes this combined run exit non-zero.
    const auto info = testsupport::runHost (infoArgs);
    EXPECT_EQ (info.exitCode, 0) << info.output;
}
} // namespace parametertabletest
