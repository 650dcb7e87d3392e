// The scope's EQ node edits (drag, band add, type, Q) and the EQ curve the
// scope draws. Node edits write without change gestures, as a drag does.

#include "gui/editor/KestrelDuneAudioProcessorEditor.h"

#include "gui/editor/EditorParameterWrites.h"
#include "processor/KestrelDuneAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <cmath>

using namespace editorwrites;

namespace
{
// Scope node numbers. HPF is 1, LPF 2, the three tone bands 3 to 5, mud 6 and box 7, and custom
// bands run from 8 up. Nodes 1 to 7 match the slots of resetScopeNodeParameters' table.
enum Node
{
    highPassNode = 1, lowPassNode, bodyNode, clarityNode, airNode, mudNode, boxNode, firstBandNode
};
constexpr int bandCount = parameterIdTable::numBands;

struct NodeParameters
{
    juce::String frequency, gain, q, type;
};

// The parameters a node moves; empty IDs where the node has none.
NodeParameters parametersOf (int node)
{
    // The rows follow the order body, clarity, air, so node - bodyNode indexes them directly.
    static const NodeParameters tone[] = {
        { parameterIdTable::bodyHz, parameterIdTable::body, parameterIdTable::bodyQ, parameterIdTable::bodyType },
        { parameterIdTable::clarityHz, parameterIdTable::clarity, parameterIdTable::clarityQ, parameterIdTable::clarityType },
        { parameterIdTable::airHz, parameterIdTable::air, parameterIdTable::airQ, parameterIdTable::airType },
    };
    if (node == highPassNode)
        return { parameterIdTable::inputHpfHz, {}, {}, {} };
    if (node == lowPassNode)
        return { parameterIdTable::inputLpfHz, {}, {}, {} };
    if (node >= bodyNode && node <= airNode)
        return tone[node - bodyNode];
    if (node >= firstBandNode && node < firstBandNode + bandCount)
    {
        const auto band = node - firstBandNode;
        return { peqFreqId (band), peqGainId (band), peqQId (band), peqTypeId (band) };
    }
    // Mud, box and unknown nodes get all-empty IDs, and each caller tests the field it needs.
    return {};
}

bool isBand (int node) { return node >= firstBandNode && node < firstBandNode + bandCount; }
} // namespace

const EqDisplayValues& KestrelDuneAudioProcessorEditor::shownEqDisplay()
{
    // The display values of the EQ in the chain the engine currently shows.
    return processorRef.getEngine().getShownChain().getEq().display;
}

void KestrelDuneAudioProcessorEditor::handleScopeNodeDrag (int node, float frequencyHz, float gainDb)
{
    auto& tree = processorRef.getParameters();
    // Mud and box store no frequency. A drag sets an octave offset from the EQ's reported base,
    // clamped to ±10 octaves; for example, base 250 Hz dragged to 500 Hz gives log2(2) = 1. The
    // drag frequency is floored at 20 Hz and the base at 1, so log2 stays finite. These writes
    // return before syncEqCurveToScope, and the next feedEqCurve shows them.
    if (node == mudNode || node == boxNode)
    {
        const auto& display = shownEqDisplay();
        const auto base = juce::jmax (1.0f, node == mudNode ? display.mudBaseHz : display.boxBaseHz);
        const auto offset = juce::jlimit (-10.0f, 10.0f, std::log2 (juce::jmax (frequencyHz, 20.0f) / base));
        setParameterPlainWithoutGesture (tree, node == mudNode ? parameterIdTable::cleanupMudOffset : parameterIdTable::cleanupBoxOffset, offset);
        return;
    }

    const auto ids = parametersOf (node);
    // Nodes without a frequency ID leave the function with no write.
    if (ids.frequency.isEmpty())
        return;

    if (isBand (node))
    {
        // Custom bands take the drag as Hz and dB, clamped to 20..20000 Hz and ±18 dB.
        setParameterPlainWithoutGesture (tree, ids.frequency, juce::jlimit (20.0f, 20000.0f, frequencyHz));
        setParameterPlainWithoutGesture (tree, ids.gain, juce::jlimit (-18.0f, 18.0f, gainDb));
    }
    else
    {
        // Tone nodes write the frequency unclamped here, and the write path clamps it to the
        // parameter's range. Their gain maps ±12 dB onto ±1, so 6 dB becomes 0.5. HPF and LPF have
        // no gain ID.
        setParameterPlainWithoutGesture (tree, ids.frequency, frequencyHz);
        if (ids.gain.isNotEmpty())
            setParameterPlainWithoutGesture (tree, ids.gain, juce::jlimit (-1.0f, 1.0f, gainDb / 12.0f));
    }
    syncEqCurveToScope();
}

void KestrelDuneAudioProcessorEditor::addCustomEqBand (float frequencyHz, float gainDb)
{
    auto& tree = processorRef.getParameters();
    for (int band = 0; band < bandCount; ++band)
    {
        // A band is free when it is off, or when it is on with a non-cut type within 0.5 dB of
        // zero gain. Types 3 and 4 count as busy whenever they are on, whatever their gain.
        const auto type = (int) readPlain (tree, peqTypeId (band));
        const auto isCut = type == 3 || type == 4;
        const auto free = readPlain (tree, peqOnId (band)) < 0.5f
                          || (! isCut && std::abs (readPlain (tree, peqGainId (band))) <= 0.5f);
        if (! free)
            continue;

        // The first free band in index order is taken. Its Q is reset to 1, and its type is left
        // as it was.
        setParameterPlainWithoutGesture (tree, peqOnId (band), 1.0f);
        setParameterPlainWithoutGesture (tree, peqFreqId (band), juce::jlimit (20.0f, 20000.0f, frequencyHz));
        setParameterPlainWithoutGesture (tree, peqGainId (band), juce::jlimit (-18.0f, 18.0f, gainDb));
        setParameterPlainWithoutGesture (tree, peqQId (band), 1.0f);
        syncEqCurveToScope();
        showHintOnce (1, "Custom EQ band added. Double-click empty graph space for more; drag nodes to tune, scroll for Q, right-click for type.");
        return;
    }

    // This line is reached only when every band is busy.
    showHintOnce (2, "All 8 custom EQ bands are busy. Double-click a blue band node to remove one, then add another.");
}

void KestrelDuneAudioProcessorEditor::setScopeNodeType (int node, int typeIndex)
{
    // Only type indices 0..4 are accepted. A node without a type ID, such as HPF or LPF, writes
    // nothing but still syncs the curve and shows the hint.
    if (typeIndex < 0 || typeIndex > 4)
        return;

    const auto ids = parametersOf (node);
    if (ids.type.isNotEmpty())
        setParameterPlainWithoutGesture (processorRef.getParameters(), ids.type, (float) typeIndex);

    syncEqCurveToScope();
    showHintOnce (4, "EQ node type changed. Bell is precise, shelves shape tone, and cuts act as filters. Right-click a node to swap again.");
}

void KestrelDuneAudioProcessorEditor::setScopeNodeQ (int node, float q)
{
    const auto ids = parametersOf (node);
    if (ids.q.isEmpty())
        return;

    setParameterPlainWithoutGesture (processorRef.getParameters(), ids.q, q);
    // Only custom band Q changes sync the curve here; for other nodes the next feedEqCurve carries
    // the change.
    if (isBand (node))
        syncEqCurveToScope();
    showHintOnce (5, "Scroll over an EQ node to change Q. Narrow for surgical cuts; wider for smoother tone shaping.");
}

void KestrelDuneAudioProcessorEditor::syncEqCurveToScope()
{
    scopeSetEqCurveState (currentEqCurveState());
    scopePanel.repaint();
}

// Every tick: what the EQ shows moves without any card being touched (host
// and preset changes, the power button, the MUD/BOX cuts and the colour
// activity of the running EQ). The scope's own timer repaints the plot.
void KestrelDuneAudioProcessorEditor::feedEqCurve()
{
    const auto state = currentEqCurveState();
    scopeSetEqCurveState (state);
    // The EQ card gets the same mud and box centres the scope draws.
    eqSection.mudCentreHz = state.mudHz;
    eqSection.boxCentreHz = state.boxHz;
}

// Read every tick: through the processor's table of value pointers, not
// by ID, since a lookup by ID walks the tree's map and the band IDs are
// built as strings.
EqCurveState KestrelDuneAudioProcessorEditor::currentEqCurveState()
{
    const auto& values = processorRef.getParameterPointers();
    // HPF and LPF come from the input section's shown values, and the tone band Hz and Q values
    // come from the pointer table.
    auto state = eqSection.makeEqCurveState (inputSection.shownHighPassHz(), inputSection.shownLowPassHz(),
                                             readValue (values.bodyHz), readValue (values.clarityHz), readValue (values.airHz),
                                             readValue (values.bodyQ), readValue (values.clarityQ), readValue (values.airQ));

    // This compile-time check ties bandCount to the pointer table's size, so the loop below cannot
    // index past it.
    static_assert (bandCount == std::tuple_size_v<decltype (values.peqOn)>);
    for (size_t index = 0; index < (size_t) bandCount; ++index)
    {
        auto& band = state.bands[index];
        band.on = readBool (values.peqOn[index]);
        band.freqHz = readValue (values.peqFreq[index]);
        band.gainDb = readValue (values.peqGain[index]);
        band.q = readValue (values.peqQ[index]);
        band.type = readInt (values.peqType[index]);
    }
    state.bodyType = readInt (values.bodyType);
    state.clarityType = readInt (values.clarityType);
    state.airType = readInt (values.airType);

    const auto& display = shownEqDisplay();
    // Centre = base × 2^offset, clamped to 20..20000 Hz; this inverts the drag mapping. For
    // example, offset -1 on a 300 Hz base gives 150 Hz.
    state.mudHz = juce::jlimit (20.0f, 20000.0f, std::exp2 (readValue (values.cleanupMudOffset)) * display.mudBaseHz);
    state.boxHz = juce::jlimit (20.0f, 20000.0f, std::exp2 (readValue (values.cleanupBoxOffset)) * display.boxBaseHz);
    // Cut and boost amounts come straight from the running EQ's display values, not from
    // parameters.
    state.mudReductionDb = display.mudCutDb;
    state.boxReductionDb = display.boxCutDb;
    state.colourBoostDb = display.colourMaxBoostDb;
    state.warmthBoostDb = display.warmthDb;
    state.honeyBoostDb = display.honeyDb;
    state.biteBoostDb = display.biteDb;
    state.silkBoostDb = display.silkDb;
    return state;
}
