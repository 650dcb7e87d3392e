/*
 * Checks the state validator from three sides: whole restores of malformed saved data, direct
 * calls to validateStateTree and readEmbeddedState, and the XML nesting scanner. The restore test
 * fills both snapshot slots, then feeds each corrupted block to fixture.state.restore. After each
 * one it expects exactly the begin and rejection log lines, and unchanged parameters, slots and
 * later-stage counters. The helpers in the anonymous namespace derive every document case from
 * what fixture.save produces, so the cases follow the real saved layout. The direct tests pin
 * limits at their edges, show how values are read and clamped, and show which metadata survives.
 */
#include "StateTestHelpers.h"

#include "state/StateKeys.h"
#include "state/StateValidator.h"

#include <gtest/gtest.h>

namespace statevalidatortest
{
using namespace statetest;

namespace
{
// A valid saved document to bend into malformed ones.
std::unique_ptr<juce::XmlElement> savedDocument (StateFixture& fixture)
{
    // Parses the fixture's saved bytes back into an element tree, so each edited case starts from
    // the real saved layout.
    return xmlOfBlock (fixture.save());
}

// Each call saves and parses a fresh document, so no edit leaks into another case; the edited tree
// is packed back into a block for restore.
juce::MemoryBlock blockFromEdit (StateFixture& fixture, const std::function<void (juce::XmlElement&)>& edit)
{
    auto xml = savedDocument (fixture);
    edit (*xml);
    return makeBlock (*xml);
}

juce::String repeated (const juce::String& text, int count)
{
    return juce::String::repeatedString (text, count);
}

// Builds `depth` opening tags followed by the same number of closing ones inside a Parameters
// root, so the document is balanced but nested `depth` levels deep.
juce::MemoryBlock nestedDocument (int depth)
{
    juce::String text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Parameters stateVersion=\"4\">";
    text << repeated ("<a>", depth) << repeated ("</a>", depth) << "</Parameters>";
    return makeBlock (text);
}

// JUCE returns null when index is past the last child, so the cases using indices 3 to 5 need the
// saved document to have at least six children.
juce::XmlElement* paramChild (juce::XmlElement& xml, int index)
{
    return xml.getChildElement (index);
}
} // namespace

// Every malformed input gives its fixed text, and leaves the parameters, the
// slots and the analyses exactly as they were, with only the two log lines.
TEST (StateValidator, malformedInputsAreRejectedWithTheirTextAndChangeNothing)
{
    StateFixture fixture;
    juce::Random random (1234);
    // Random values with a fixed seed make any value a rejected restore wrongly applied show up in
    // the comparison below.
    randomiseParameters (fixture.processor, random);

    // Fill both slots through a real restore so they hold validated trees.
    fixture.state.getSnapshots().replace ({ fixture.processor.getParameters().copyState(),
                                            fixture.processor.getParameters().copyState(), false });
    // The valid block that the byte-level cases below corrupt.
    const auto good = fixture.save();

    // One restore attempt: the bytes, the exact rejection text expected after the log prefix, and
    // optional overrides for the pointer and the size.
    struct Case
    {
        const char* name;
        juce::MemoryBlock block;
        const char* message;
        bool nullData = false;
        // -2 means "use the block's own size"; it can't be 0 or -1 because those sizes are
        // themselves tested.
        int sizeOverride = -2;
    };

    // The first half of a valid block.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    juce::MemoryBlock badMagic (good);
    // Overwrites the first byte, leaving the rest of the valid block intact.
    static_cast<char*> (badMagic.getData())[0] = 'X';
    juce::MemoryBlock zeroLength (good);
    // Writes 0 into the second 32-bit word, bytes 4 to 7.
    static_cast<juce::uint32*> (zeroLength.getData())[1] = 0;
    juce::MemoryBlock topBitLength (good);
    // Sets the top bit of that same word, so read as a signed 32-bit value it is negative.
    static_cast<juce::uint32*> (topBitLength.getData())[1] = 0x80000010u;
    // One byte past the size limit, zero-filled; the size check must reject it without looking at
    // the contents.
    juce::MemoryBlock oversized ((size_t) stateLimits::maxStateBytes + 1, true);
    juce::MemoryBlock randomBytes (4096);
    // A fixed seed keeps these bytes the same on every run.
    juce::Random (77).fillBitsRandomly (randomBytes.getData(), randomBytes.getSize());
    // Keeps only the first eight bytes, the magic and the second word, with no payload behind
    // them.
    juce::MemoryBlock eightBytes (good.getData(), 8);

    std::vector<Case> cases;
    // The block and its real size go with a null pointer, so only the pointer is wrong.
    cases.push_back ({ "null pointer", good, "Rejected null state data", true });
    // Zero and negative sizes both give the empty-data text, while a real pointer is still passed.
    cases.push_back ({ "zero bytes", good, "Rejected empty state data", false, 0 });
    cases.push_back ({ "negative size", good, "Rejected empty state data", false, -1 });
    cases.push_back ({ "over 4 MiB", oversized, "Rejected oversized state data" });
    cases.push_back ({ "bad magic", badMagic, "Rejected malformed state data" });
    cases.push_back ({ "header only", eightBytes, "Rejected malformed state data" });
    cases.push_back ({ "length 0", zeroLength, "Rejected malformed state data" });
    cases.push_back ({ "length with top bit", topBitLength, "Rejected malformed state data" });
    cases.push_back ({ "truncated", truncated, "Rejected malformed state data" });
    cases.push_back ({ "random bytes", randomBytes, "Rejected malformed state data" });
    cases.push_back ({ "not XML", makeBlock ("this is not xml"), "Rejected malformed state data" });
    cases.push_back ({ "malformed UTF-8", [] {
                           juce::MemoryBlock b = makeBlock ("<Parameters stateVersion=\"4\"><PARAM id=\"a\"/></Parameters>");
                           static_cast<unsigned char*> (b.getData())[b.getSize() - 3] = 0xF0; // a four-byte lead at the end
                           return b; }(),
                       "Rejected malformed state data" });
    // Two hundred thousand levels of <a>, far past any nesting limit, so the depth check must
    // refuse it before a recursive parse.
    cases.push_back ({ "deeply nested", nestedDocument (200000), "Rejected malformed state data" });
    // The framework's XML reader never returns from this one.
    cases.push_back ({ "processing instruction inside", makeBlock ("<Parameters stateFormatVersion=\"4\"><?pi x?>text</Parameters>"),
                       "Rejected malformed state data" });
    // The root is renamed; every child and attribute stays valid.
    cases.push_back ({ "wrong root", blockFromEdit (fixture, [] (auto& x) { x.setTagName ("PresetOfAnotherProgram"); }),
                       "Rejected state with an unexpected root element" });
    cases.push_back ({ "format version 5", blockFromEdit (fixture, [] (auto& x) { x.setAttribute ("stateFormatVersion", 5); }),
                       "Rejected unsupported state format version 5" });
    // A non-numeric format version is reported as 0.
    cases.push_back ({ "format version abc", blockFromEdit (fixture, [] (auto& x) { x.setAttribute ("stateFormatVersion", "abc"); }),
                       "Rejected unsupported state format version 0" });
    // With no stateFormatVersion, stateVersion decides, so a stateVersion of 0 gives the same text
    // as format version 0.
    cases.push_back ({ "state version 0 alone", blockFromEdit (fixture, [] (auto& x)
                       {
                           x.removeAttribute ("stateFormatVersion");
                           x.setAttribute ("stateVersion", 0);
                       }),
                       "Rejected unsupported state format version 0" });
    // Appends PARAM children with new ids until there are 513, one past the 512 accepted in the
    // edge test below.
    cases.push_back ({ "513 children", blockFromEdit (fixture, [] (auto& x)
                       {
                           for (int i = x.getNumChildElements(); i < 513; ++i)
                               x.createNewChildElement ("PARAM")->setAttribute ("id", "extra" + juce::String (i));
                       }),
                       "Rejected state with too many parameter entries" });
    // 129 characters is one past the 128 accepted in the edge test below.
    cases.push_back ({ "ID of 129 characters", blockFromEdit (fixture, [] (auto& x)
                       { paramChild (x, 3)->setAttribute ("id", repeated ("x", 129)); }),
                       "Rejected state with an invalid parameter identifier" });
    cases.push_back ({ "empty ID", blockFromEdit (fixture, [] (auto& x) { paramChild (x, 3)->setAttribute ("id", ""); }),
                       "Rejected state with an invalid parameter identifier" });
    cases.push_back ({ "missing ID", blockFromEdit (fixture, [] (auto& x) { paramChild (x, 3)->removeAttribute ("id"); }),
                       "Rejected state with an invalid parameter identifier" });
    // Child 4 takes child 3's id, so two PARAM entries name the same parameter.
    cases.push_back ({ "duplicate ID", blockFromEdit (fixture, [] (auto& x)
                       { paramChild (x, 4)->setAttribute ("id", paramChild (x, 3)->getStringAttribute ("id")); }),
                       "Rejected state with a duplicate parameter identifier" });
    // Duplicates are refused even for an id that matches no parameter, though a single unknown id
    // is silently dropped (see the value test below).
    cases.push_back ({ "duplicate unknown ID", blockFromEdit (fixture, [] (auto& x)
                       {
                           x.createNewChildElement ("PARAM")->setAttribute ("id", "noSuchParameter");
                           x.createNewChildElement ("PARAM")->setAttribute ("id", "noSuchParameter");
                       }),
                       "Rejected state with a duplicate parameter identifier" });
    // Child 5's value becomes a string that reads as NaN.
    cases.push_back ({ "NaN value", blockFromEdit (fixture, [] (auto& x) { paramChild (x, 5)->setAttribute ("value", "nan"); }),
                       "Rejected state containing NaN or infinity" });
    cases.push_back ({ "infinite value", blockFromEdit (fixture, [] (auto& x) { paramChild (x, 5)->setAttribute ("value", "-inf"); }),
                       "Rejected state containing NaN or infinity" });
    // An exponent past any integer: refused as infinite, read without overflow.
    cases.push_back ({ "huge exponent", blockFromEdit (fixture, [] (auto& x) { paramChild (x, 5)->setAttribute ("value", "1e99999999999999999999"); }),
                       "Rejected state containing NaN or infinity" });
    // The value becomes binary data instead of text, so it can't be read as a number.
    cases.push_back ({ "binary value", blockFromEdit (fixture, [] (auto& x)
                       {
                           // The framework reads a "base64:" attribute name as binary data.
                           paramChild (x, 5)->removeAttribute ("value");
                           paramChild (x, 5)->setAttribute ("base64:value", "3.AAAA");
                       }),
                       "Rejected state with a non-numeric parameter value" });
    // The expected text is the child one, so the large binary length this value claims doesn't end
    // the restore before the non-PARAM child is found.
    cases.push_back ({ "binary value claiming 2 GB", blockFromEdit (fixture, [] (auto& x)
                       {
                           paramChild (x, 5)->removeAttribute ("value");
                           paramChild (x, 5)->setAttribute ("base64:value", "2000000000.AAAA");
                           x.createNewChildElement ("SOMETHING");
                       }),
                       "Rejected malformed state child" });
    // Any child whose tag isn't PARAM rejects the whole state.
    cases.push_back ({ "non-PARAM child", blockFromEdit (fixture, [] (auto& x) { x.createNewChildElement ("SOMETHING"); }),
                       "Rejected malformed state child" });
    // 513 characters is one past the 512 accepted in the edge test below.
    cases.push_back ({ "preset name of 513", blockFromEdit (fixture, [] (auto& x) { x.setAttribute ("presetName", repeated ("p", 513)); }),
                       "Rejected state: State metadata is too large" });
    // Another metadata attribute over its length limit gives the same text as the preset name.
    cases.push_back ({ "over-long analysis text", blockFromEdit (fixture, [] (auto& x)
                       { x.setAttribute ("edition", repeated ("e", 600)); }),
                       "Rejected state: State metadata is too large" });

    // Reference values taken after the slots are filled, so each case is compared with the state
    // it must leave alone.
    const auto valuesBefore = parameterValues (fixture.processor);
    const auto slotsBefore = fixture.state.getSnapshots().read();
    // The slot comparisons only mean something if slot A really holds a tree.
    ASSERT_TRUE (slotsBefore.slotA.isValid());

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared per case so the two-line check sees only this restore.
        fixture.logLines.clear();
        // The size logged and passed is the override when one is set; for example "negative size"
        // passes -1 and expects "begin bytes=-1".
        const auto size = c.sizeOverride != -2 ? c.sizeOverride : (int) c.block.getSize();
        fixture.state.restore (c.nullData ? nullptr : c.block.getData(), size);

        // Exactly two lines: the begin line and the rejection, with nothing logged by later
        // stages.
        ASSERT_EQ (fixture.logLines.size(), 2);
        EXPECT_EQ (fixture.logLines[0], "setStateInformation: begin bytes=" + juce::String (size));
        EXPECT_EQ (fixture.logLines[1], juce::String ("setStateInformation: ") + c.message);
        EXPECT_EQ (parameterValues (fixture.processor), valuesBefore);

        const auto slotsAfter = fixture.state.getSnapshots().read();
        EXPECT_EQ (slotsAfter.slotA, slotsBefore.slotA);
        EXPECT_EQ (slotsAfter.slotB, slotsBefore.slotB);
        EXPECT_EQ (slotsAfter.showingA, slotsBefore.showingA);
        // The audition selector and oversampling check are touched only after validation succeeds,
        // so their initial values show the restore stopped at validation.
        EXPECT_EQ (fixture.auditionSelector, -1) << "nothing past validation ran";
        EXPECT_EQ (fixture.oversamplingChecks, 0);
    }
}

TEST (StateValidator, formatVersionsAndLimitsAtTheirEdges)
{
    KestrelDuneAudioProcessor processor;
    auto& parameters = processor.getParameters();

    // Builds a Parameters tree with the given root properties and `children` PARAM entries whose
    // ids match no parameter, so only the count matters.
    const auto tree = [&] (std::initializer_list<std::pair<const char*, juce::var>> properties, int children = 0)
    {
        juce::ValueTree t ("Parameters");
        for (auto& [key, value] : properties)
            t.setProperty (key, value, nullptr);
        for (int i = 0; i < children; ++i)
            t.appendChild (juce::ValueTree (stateKeys::paramType, { { stateKeys::paramId, "unknown" + juce::String (i) } }), nullptr);
        return t;
    };

    // An empty tree is accepted, and both version properties are filled in as the integer 1.
    auto noVersion = validateStateTree (tree ({}), parameters);
    ASSERT_TRUE (noVersion.ok);
    EXPECT_EQ ((int) noVersion.tree["stateVersion"], 1);
    EXPECT_EQ ((int) noVersion.tree["stateFormatVersion"], 1);
    EXPECT_TRUE (noVersion.tree["stateVersion"].isInt());

    // stateVersion isn't limited when a supported stateFormatVersion is present.
    EXPECT_TRUE (validateStateTree (tree ({ { "stateVersion", 9 }, { "stateFormatVersion", 4 } }), parameters).ok);
    // A string format version of "4.9" passes as a supported version.
    EXPECT_TRUE (validateStateTree (tree ({ { "stateFormatVersion", "4.9" } }), parameters).ok);
    // A NaN format version is reported as 0, like non-numeric text.
    EXPECT_EQ (validateStateTree (tree ({ { "stateFormatVersion", std::numeric_limits<double>::quiet_NaN() } }), parameters).message,
               "Rejected unsupported state format version 0");
    // 512 children is the most accepted; 513 fails even though every one is an unknown id.
    EXPECT_TRUE (validateStateTree (tree ({}, 512), parameters).ok);
    EXPECT_FALSE (validateStateTree (tree ({}, 513), parameters).ok);
    // An invalid tree is treated as having the wrong root.
    EXPECT_EQ (validateStateTree (juce::ValueTree(), parameters).message, "Rejected state with an unexpected root element");

    // Text limits count code points, not bytes.
    EXPECT_TRUE (validateStateTree (tree ({ { "presetName", repeated (juce::String::fromUTF8 ("\xc3\xa9"), 512) } }), parameters).ok);
    // Non-finite numbers in root metadata are refused, not just non-finite parameter values.
    EXPECT_EQ (validateStateTree (tree ({ { "outputAutoTrim", std::numeric_limits<double>::infinity() } }), parameters).message,
               "Rejected state: State metadata contains a non-finite value");

    // Validates a tree holding a single PARAM whose id is `length` characters long; 128 passes and
    // 129 fails.
    auto withId = [&] (int length)
    {
        auto t = tree ({});
        t.appendChild (juce::ValueTree (stateKeys::paramType, { { stateKeys::paramId, repeated ("i", length) } }), nullptr);
        return validateStateTree (t, parameters).ok;
    };
    EXPECT_TRUE (withId (128));
    EXPECT_FALSE (withId (129));
}

TEST (StateValidator, valuesAreReadAsNumbersClampedAndOnlyAllowedMetadataIsKept)
{
    KestrelDuneAudioProcessor processor;
    auto& parameters = processor.getParameters();
    // The range is used to work out each expected value after clamping.
    auto* hpf = parameters.getParameter ("inputHpfHz");
    const auto range = hpf->getNormalisableRange();
    // The gain child below has no value, so validation must fill in this current value.
    const auto gainBefore = (double) parameters.getRawParameterValue ("inputGainDb")->load();

    // Each tree holds an unknown property, a kept preset name, the HPF value under test, a gain
    // entry with no value, and an unknown parameter.
    const auto validated = [&] (const juce::var& hpfValue)
    {
        juce::ValueTree t ("Parameters", { { "foo", "dropped" }, { "presetName", "Kept" } });
        t.appendChild (juce::ValueTree (stateKeys::paramType, { { stateKeys::paramId, "inputHpfHz" }, { stateKeys::paramValue, hpfValue } }), nullptr);
        t.appendChild (juce::ValueTree (stateKeys::paramType, { { stateKeys::paramId, "inputGainDb" } }), nullptr);
        t.appendChild (juce::ValueTree (stateKeys::paramType, { { stateKeys::paramId, "noSuchParameter" }, { stateKeys::paramValue, 1 } }), nullptr);
        return validateStateTree (t, parameters);
    };

    // A stored value and the number it must become after reading and clamping to the HPF range.
    struct Row { juce::var in; double expected; };
    // "0.5dB" keeps its leading number 0.5, 1e9 clamps to the top of the range, 150 passes
    // unchanged, and true reads as 1.0 before clamping.
    const Row rows[] = {
        { "abc", (double) range.start },     // no leading number: 0, then clamped up
        { "0.5dB", juce::jlimit ((double) range.start, (double) range.end, 0.5) },
        { 1.0e9, (double) range.end },
        { 150, 150.0 },
        { true, juce::jlimit ((double) range.start, (double) range.end, 1.0) },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.in.toString());
        const auto result = validated (row.in);
        ASSERT_TRUE (result.ok) << result.message;
        EXPECT_DOUBLE_EQ ((double) findParamChild (result.tree, "inputHpfHz")["value"], row.expected);
        EXPECT_DOUBLE_EQ ((double) findParamChild (result.tree, "inputGainDb")["value"], gainBefore) << "a child without value keeps the current one";
        // Unknown parameter ids are dropped from the result rather than rejected.
        EXPECT_FALSE (findParamChild (result.tree, "noSuchParameter").isValid());
        EXPECT_FALSE (result.tree.hasProperty ("foo"));
        EXPECT_EQ (result.tree["presetName"].toString(), "Kept");
        // The result has exactly one child per processor parameter, with missing entries added and
        // unknown ones removed.
        EXPECT_EQ (result.tree.getNumChildren(), processor.getParameters().state.getNumChildren());
    }

    // An array value can't be read as a number, so the whole tree is refused instead of clamped.
    EXPECT_EQ (validated (juce::var (juce::Array<juce::var> { 1, 2 })).message, "Rejected state with a non-numeric parameter value");
}

TEST (StateValidator, embeddedSlotTextsAreCheckedBeforeTheyAreParsed)
{
    KestrelDuneAudioProcessor processor;
    auto& parameters = processor.getParameters();
    // Encodes the text's UTF-8 bytes, not its characters.
    const auto base64 = [] (const juce::String& text) { return juce::Base64::toBase64 (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    struct Row { juce::String text; const char* message; };
    // In order: empty text, a character outside Base64, Base64 that isn't XML, XML with a
    // truncated multi-byte sequence, a wrong root, nesting too deep, and text over the length
    // limit.
    const Row rows[] = {
        { {}, "No embedded state" },
        { "QUJD!", "Rejected malformed embedded state" },
        { "QUJD", "Rejected malformed embedded XML" },
        { juce::Base64::toBase64 ("<Parameters>\xf0", 13), "Rejected malformed embedded XML" },
        { base64 ("<Preset/>"), "Rejected state with an unexpected root element" },
        { base64 ("<?xml version=\"1.0\"?>" + repeated ("<a>", 100000)), "Rejected malformed embedded XML" },
        { repeated ("A", stateLimits::maxEmbeddedTextChars + 4), "Rejected oversized embedded state" },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.message);
        const auto result = readEmbeddedState (row.text, parameters);
        // On every failure the returned tree is invalid, so a caller can't restore a partial
        // result.
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, row.message);
        EXPECT_FALSE (result.tree.isValid());
    }

    // The current state, written as text and read back, passes with one child per parameter.
    const auto slot = readEmbeddedState (stateTreeToXmlText (parameters.copyState()), parameters);
    ASSERT_TRUE (slot.ok) << slot.message;
    EXPECT_EQ (slot.tree.getNumChildren(), parameters.state.getNumChildren());
}

TEST (StateValidator, nestingScannerSkipsCommentsQuotesAndCdata)
{
    // True when the text is well-formed in the scanner's sense and nests no deeper than `depth`;
    // the root counts as level 1, and a self-closing element adds no level.
    const auto within = [] (const char* text, int depth) { return xmlNestingWithin (text, std::strlen (text), depth); };
    // The `<d><e>` inside the quoted attribute value is not counted as tags.
    EXPECT_TRUE (within ("<a><b/><c x='<d><e>'/></a>", 1));
    EXPECT_TRUE (within ("<a><!-- <b><c><d> --><![CDATA[<e><f>]]></a>", 1));
    // The root, b and c make three levels, so a limit of 2 fails and 3 passes.
    EXPECT_FALSE (within ("<a><b><c></c></b></a>", 2));
    EXPECT_TRUE (within ("<a><b><c></c></b></a>", 3));
    // An `=` with no attribute name before it fails even with a generous depth.
    EXPECT_FALSE (within ("<a><b id=\"x\" =\"y\"/></a>", 8)) << "an attribute without a name";
    EXPECT_FALSE (within ("<a><b></c></a>", 8)) << "a close tag of another element";
    EXPECT_FALSE (within ("<a><b>", 8)) << "unclosed";
    EXPECT_TRUE (within ("<?xml version=\"1.0\"?><?pi x?><a/>", 8)) << "processing instructions before the root";
    EXPECT_FALSE (within ("<a><?pi x?>text</a>", 8)) << "a processing instruction inside an element";
    // A `>` inside the declaration's quoted value doesn't end it, so the processing instruction
    // inside `<a>` is still found and refused.
    EXPECT_FALSE (within ("<?xml a=\"/>\"?><a><?pi x?>text</a>", 8)) << "a declaration ends at ?>, not at its first >";
}
} // namespace statevalidatortest
