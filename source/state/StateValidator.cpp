/*
 * Checks each setting that comes from outside before it may replace the live parameters, and
 * returns either a rebuilt tree or the first rejection text. validateStateData and
 * readEmbeddedState first unwrap their container, which is the binary header or base64 text.
 * treeFromXmlText then refuses malformed UTF-8, and uses xmlNestingWithin to refuse malformed or
 * deep tags, before the framework parses the XML. treeFromXml turns the result into a tree with
 * bounded binary attributes. validateStateTree checks the root type, the format version and the
 * child count, starts from makeCurrentStateTree, copies the allowed root properties, and writes
 * each valid parameter value, clamped, into its matching child.
 */
#include "state/StateValidator.h"

#include "dsp/core/NumberText.h"
#include "state/StateKeys.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace
{
// The default-constructed tree is invalid, so isValid() fails on every rejection's tree.
StateValidationResult reject (const juce::String& message)
{
    return { false, message, {} };
}

// Whether a variant holds one of the kinds that count as a number here.
bool isNumberKind (const juce::var& value)
{
    // Bools count as numbers, so true reads as 1. Strings, binary data, arrays, objects and void
    // do not count.
    return value.isInt() || value.isInt64() || value.isBool() || value.isDouble();
}

// The integer a variant converts to, as the framework converts it, except that a
// double is truncated with its range checked first (a plain cast of a NaN or a
// huge double is undefined).
int toFormatVersion (const juce::var& value)
{
    // For example, 4.9 gives 4, 1e20 gives INT_MAX and NaN gives 0, so the last two fall outside
    // 1..4 and are rejected.
    if (value.isDouble())
    {
        const auto number = (double) value;
        if (! std::isfinite (number))
            return 0;
        return (int) juce::jlimit ((double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max(), number);
    }
    // Attributes read from XML arrive as text, which converts to its leading integer: "4" gives 4.
    return (int) value;
}

// The framework's "base64:" attribute form is "<byte count>.<encoded bytes>". Its
// decoder sizes the block from the count alone, so a hostile count would
// allocate gigabytes; a count that the encoded text cannot hold is not taken.
bool decodeBase64Attribute (const juce::String& value, juce::MemoryBlock& block)
{
    const auto dot = value.indexOfChar ('.');
    // A missing dot makes indexOfChar return -1, and a leading dot leaves no count, so both cases
    // are refused.
    if (dot <= 0 || ! value.substring (0, dot).containsOnly ("0123456789"))
        return false;

    const auto encodedChars = value.length() - dot - 1;
    const auto claimedBytes = value.substring (0, dot).getLargeIntValue();
    // Four encoded characters hold three bytes, so n characters hold at most 6n/8, plus one byte
    // of slack. For example, "3.AAAA" (4 characters, limit 4) passes, while "999999999.AAAA" is
    // refused.
    if (claimedBytes > ((juce::int64) encodedChars * 6) / 8 + 1)
        return false;

    return block.fromBase64Encoding (value);
}

// The framework's XML-to-tree conversion (element name to type, attributes to
// text properties, "base64:" attributes to binary data, children to children),
// with the size check above on the binary form.
juce::ValueTree treeFromXml (const juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return {};

    juce::ValueTree tree (xml.getTagName());
    for (int i = 0; i < xml.getNumAttributes(); ++i)
    {
        const auto name = xml.getAttributeName (i);
        const auto value = xml.getAttributeValue (i);
        juce::MemoryBlock block;

        // When decoding is refused, the else branch keeps the text under its full "base64:" name,
        // and copyStateMetadata later drops that name because it is not allowed. substring (7)
        // removes the seven-character prefix.
        if (name.startsWith ("base64:") && decodeBase64Attribute (value, block))
            tree.setProperty (name.substring (7), juce::var (std::move (block)), nullptr);
        else
            tree.setProperty (name, value, nullptr);
    }

    // The recursion here is bounded because the text has already passed xmlNestingWithin with
    // maxXmlDepth.
    for (auto* child : xml.getChildIterator())
        tree.appendChild (treeFromXml (*child), nullptr);

    return tree;
}

juce::ValueTree treeFromXmlText (const char* text, size_t numBytes)
{
    // The text ends at its first zero byte. The framework's text handling steps
    // over UTF-8 sequences by their lead byte alone, so a malformed sequence
    // would make the XML reader run past the end of the text: such text is
    // refused before it is parsed.
    numBytes = strnlen (text, numBytes);
    // The int cast fits for both callers in this file, since each passes at most 4 MiB.
    if (! juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return {};

    // This single linear scan of the text runs before the framework's recursive reader ever sees
    // it.
    if (! xmlNestingWithin (text, numBytes, stateLimits::maxXmlDepth))
        return {};

    if (auto xml = juce::parseXML (juce::String::fromUTF8 (text, (int) numBytes)))
        return treeFromXml (*xml);

    return {};
}

// Returns the index just past the terminator, or numBytes when there is none, which ends the scan.
// For example, in "<!--a-->x" a search from 4 for "-->" returns 8.
size_t skipPast (const char* text, size_t numBytes, size_t from, const char* terminator)
{
    const auto length = std::strlen (terminator);
    for (auto i = from; i + length <= numBytes; ++i)
        if (std::memcmp (text + i, terminator, length) == 0)
            return i + length;
    return numBytes;
}

bool startsWith (const char* text, size_t numBytes, size_t at, const char* prefix)
{
    const auto length = std::strlen (prefix);
    // The bounds test comes first so memcmp never reads past numBytes.
    return at + length <= numBytes && std::memcmp (text + at, prefix, length) == 0;
}
} // namespace

// Keeps a stack of open element names as offsets into the text, so nothing is copied. Bytes
// outside tags, entity references among them, are stepped over one at a time.
bool xmlNestingWithin (const char* text, size_t numBytes, int maxDepth)
{
    const auto isNameChar = [] (char c)
    {
        return juce::CharacterFunctions::isLetterOrDigit ((juce::juce_wchar) (unsigned char) c) || c == '_' || c == '-' || c == ':' || c == '.'
            || (unsigned char) c >= 0x80;
    };
    const auto isSpace = [] (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    std::vector<std::pair<size_t, size_t>> open; // start and length of each open element's name
    size_t i = 0;

    // Advances the shared index i over name characters and returns where the name began. The
    // length is 0 when no name is there.
    const auto readName = [&] (size_t& length)
    {
        const auto from = i;
        while (i < numBytes && isNameChar (text[i]))
            ++i;
        length = i - from;
        return from;
    };
    const auto skipSpace = [&]
    {
        while (i < numBytes && isSpace (text[i]))
            ++i;
    };

    while (i < numBytes)
    {
        if (text[i] != '<')
        {
            ++i;
            continue;
        }

        if (startsWith (text, numBytes, i, "<!--"))
        {
            // An unterminated comment or CDATA section consumes the rest of the text, and the
            // result then depends on whether any element is still open.
            i = skipPast (text, numBytes, i + 4, "-->");
        }
        else if (startsWith (text, numBytes, i, "<![CDATA["))
        {
            i = skipPast (text, numBytes, i + 9, "]]>");
        }
        else if (startsWith (text, numBytes, i, "<?"))
        {
            // Processing instructions belong before the root element, and end
            // at "?>" as the framework reads them. Inside an element, one
            // followed by text makes the framework's reader go back and forth
            // over it for ever.
            if (! open.empty())
                return false;
            i = skipPast (text, numBytes, i + 2, "?>");
        }
        else if (startsWith (text, numBytes, i, "<!"))
        {
            // Other declarations such as DOCTYPE are skipped up to the next '>'.
            i = skipPast (text, numBytes, i + 2, ">");
        }
        else if (startsWith (text, numBytes, i, "</"))
        {
            // A close tag must close the innermost open element.
            i += 2;
            size_t length = 0;
            const auto name = readName (length);
            skipSpace();
            // A space may come before the '>', as in "</a >". In "<a><b></a>" the innermost open
            // name is b, so the bytes differ and the text is refused.
            if (open.empty() || i >= numBytes || text[i] != '>' || length != open.back().second
                || std::memcmp (text + name, text + open.back().first, length) != 0)
                return false;
            open.pop_back();
            ++i;
        }
        else
        {
            // A start tag: a name, then name="value" pairs, then > or />.
            ++i;
            size_t length = 0;
            const auto name = readName (length);
            // "<>" and "< a" have no name and are refused.
            if (length == 0)
                return false;

            for (;;)
            {
                skipSpace();
                if (i >= numBytes)
                    return false;
                if (text[i] == '>')
                {
                    ++i;
                    open.emplace_back (name, length);
                    // Depth is counted only when an element opens with '>'. Self-closing tags are
                    // never pushed, so they add no depth. With a maxDepth of 64, the 65th nested
                    // open element fails.
                    if ((int) open.size() > maxDepth)
                        return false;
                    break;
                }
                if (startsWith (text, numBytes, i, "/>"))
                {
                    i += 2;
                    break;
                }

                size_t attributeLength = 0;
                readName (attributeLength);
                skipSpace();
                // Every attribute needs a name followed by '='. A bare attribute name is refused.
                if (attributeLength == 0 || i >= numBytes || text[i] != '=')
                    return false;
                ++i;
                skipSpace();
                if (i >= numBytes || (text[i] != '"' && text[i] != '\''))
                    return false;
                const auto quote = text[i++];
                // Scanning to the matching quote lets '<' and '>' inside a value pass without
                // being read as tags.
                while (i < numBytes && text[i] != quote)
                    ++i;
                if (i >= numBytes)
                    return false;
                ++i;
            }
        }
    }
    // Text that contains no elements at all also returns true, and the XML parse then decides
    // whether it is accepted.
    return open.empty();
}

juce::ValueTree stateTreeFromXmlText (const char* text, size_t numBytes)
{
    return treeFromXmlText (text, numBytes);
}

bool isAnalysisBlobKey (const juce::String& name)
{
    return name == stateKeys::breathAnalysis || name == stateKeys::roomAnalysis || name == stateKeys::noiseAnalysis;
}

bool isAllowedStateMetadataKey (const juce::String& name)
{
    // Built once; a function-local static is safe against concurrent first use.
    static const std::set<juce::String> allowed {
        stateKeys::stateVersion, stateKeys::stateFormatVersion, stateKeys::createdWithVersion,
        stateKeys::createdWithBuild, stateKeys::edition, stateKeys::gainBypass, stateKeys::presetName,
        stateKeys::tooltipsEnabled, stateKeys::catCommentsEnabled, stateKeys::abStateA, stateKeys::abStateB,
        stateKeys::abShowingA, stateKeys::analyzerOpen, stateKeys::outputAutoTrim, stateKeys::breathAnalysis,
        stateKeys::roomAnalysis, stateKeys::noiseAnalysis
    };
    // Names outside the set are skipped by copyStateMetadata, not rejected.
    return allowed.count (name) > 0;
}

bool copyStateMetadata (const juce::ValueTree& source, juce::ValueTree& destination, juce::String& message)
{
    // A property is skipped when its name is not allowed or when its value is neither text nor a
    // number, such as decoded binary data. On the first failure the function returns false, and
    // properties copied before it stay in the destination.
    for (int i = 0; i < source.getNumProperties(); ++i)
    {
        const auto name = source.getPropertyName (i);
        const auto key = name.toString();
        if (! isAllowedStateMetadataKey (key))
            continue;

        const auto& value = source.getProperty (name);
        if (value.isString())
        {
            const bool longText = isAnalysisBlobKey (key) || key == stateKeys::abStateA || key == stateKeys::abStateB;
            const auto limit = longText ? stateLimits::maxLongMetadataChars : stateLimits::maxMetadataChars;
            // For example, a presetName longer than 512 characters rejects the whole state.
            if (value.toString().length() > limit)
            {
                message = "State metadata is too large";
                return false;
            }
            destination.setProperty (name, value, nullptr);
        }
        else if (isNumberKind (value))
        {
            if (! std::isfinite ((double) value))
            {
                message = "State metadata contains a non-finite value";
                return false;
            }
            destination.setProperty (name, value, nullptr);
        }
    }
    return true;
}

juce::ValueTree makeCurrentStateTree (juce::AudioProcessorValueTreeState& parameters)
{
    // Builds a tree with the root type and one PARAM child per registered parameter found in
    // copyState, holding its current plain value. Other root properties of the live state are left
    // out.
    juce::ValueTree base (parameters.state.getType());
    const auto copy = parameters.copyState();

    for (const auto& child : copy)
    {
        if (! child.hasType (stateKeys::paramType))
            continue;

        const auto id = child.getProperty (stateKeys::paramId).toString();
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        // The normalised value is clamped, converted and then snapped. On a 0..10 range with step
        // 1, 0.37 gives 3.7, which snaps to 4.
        const auto plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter->getValue())));
        base.appendChild (juce::ValueTree (stateKeys::paramType, { { stateKeys::paramId, id }, { stateKeys::paramValue, (double) plain } }),
                          nullptr);
    }
    return base;
}

juce::ValueTree findParamChild (const juce::ValueTree& tree, const juce::String& id)
{
    // Returns the first matching child, or an invalid tree. ValueTree is a shared handle, so
    // setting a property on the result changes the tree passed in.
    for (const auto& child : tree)
        if (child.hasType (stateKeys::paramType) && child.getProperty (stateKeys::paramId).toString() == id)
            return child;
    return {};
}

StateValidationResult validateStateTree (const juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters)
{
    if (! tree.isValid() || tree.getType() != parameters.state.getType())
        return reject ("Rejected state with an unexpected root element");

    // The format key wins over the older stateVersion, and a tree with neither counts as version
    // 1.
    const juce::var versionValue = tree.hasProperty (stateKeys::stateFormatVersion) ? tree.getProperty (stateKeys::stateFormatVersion)
                                 : tree.hasProperty (stateKeys::stateVersion)       ? tree.getProperty (stateKeys::stateVersion)
                                                                                     : juce::var (1);
    const auto version = toFormatVersion (versionValue);
    if (version < stateLimits::minFormatVersion || version > stateLimits::maxFormatVersion)
        return reject ("Rejected unsupported state format version " + juce::String (version));

    // The child count is capped before any child is read.
    if (tree.getNumChildren() > stateLimits::maxChildren)
        return reject ("Rejected state with too many parameter entries");

    // Starting from the live values means a parameter that the input leaves out keeps its current
    // value.
    auto base = makeCurrentStateTree (parameters);

    juce::String metadataMessage;
    if (! copyStateMetadata (tree, base, metadataMessage))
        return reject ("Rejected state: " + metadataMessage);

    // Both version keys are set to the accepted version, replacing whatever copyStateMetadata
    // copied.
    base.setProperty (stateKeys::stateFormatVersion, version, nullptr);
    base.setProperty (stateKeys::stateVersion, version, nullptr);

    std::set<juce::String> seen;
    for (const auto& child : tree)
    {
        // A single child that is not PARAM rejects the whole state.
        if (! child.isValid() || ! child.hasType (stateKeys::paramType))
            return reject ("Rejected malformed state child");

        const auto id = child.getProperty (stateKeys::paramId).toString();
        if (id.isEmpty() || id.length() > stateLimits::maxParameterIdChars)
            return reject ("Rejected state with an invalid parameter identifier");

        if (! seen.insert (id).second)
            return reject ("Rejected state with a duplicate parameter identifier");

        auto* parameter = parameters.getParameter (id);
        // Unknown ids and children with no value are skipped, but their ids are already in seen,
        // so a repeat of one of them is still rejected.
        if (parameter == nullptr || ! child.hasProperty (stateKeys::paramValue))
            continue;

        const auto& value = child.getProperty (stateKeys::paramValue);
        double number = 0.0;
        if (value.isString())
            number = numberOf (value);
        else if (isNumberKind (value))
            number = (double) value;
        else
            return reject ("Rejected state with a non-numeric parameter value");

        if (! std::isfinite (number))
            return reject ("Rejected state containing NaN or infinity");

        const auto& range = parameter->getNormalisableRange();
        // Values are clamped but not snapped: on a -24..24 range, 30 becomes 24.
        number = juce::jlimit ((double) range.start, (double) range.end, number);

        auto target = findParamChild (base, id);
        // This case is reached by a registered parameter that has no PARAM child in copyState.
        if (! target.isValid())
            return reject ("Rejected state with an unregistered parameter");

        // Parameters hold 32-bit floats: the tree carries the value the parameter
        // will hold, so a later save writes the same text whether or not the
        // framework flushes this parameter again.
        target.setProperty (stateKeys::paramValue, (double) (float) number, nullptr);
    }

    return { true, {}, base };
}

StateValidationResult validateStateData (const void* data, int sizeInBytes, juce::AudioProcessorValueTreeState& parameters)
{
    if (data == nullptr)
        return reject ("Rejected null state data");
    if (sizeInBytes <= 0)
        return reject ("Rejected empty state data");
    if (sizeInBytes > stateLimits::maxStateBytes)
        return reject ("Rejected oversized state data");

    // The framework's binary XML form: "VC2!", a little-endian length, the text.
    static constexpr juce::uint32 magic = 0x21324356;
    // The header is a four-byte magic followed by a four-byte text length.
    static constexpr int headerBytes = 8;
    const auto* bytes = static_cast<const char*> (data);

    // A block of exactly eight bytes has no text and is refused.
    if (sizeInBytes <= headerBytes || juce::ByteOrder::littleEndianInt (bytes) != magic)
        return reject ("Rejected malformed state data");

    const auto textLength = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
    // A length of zero, or one that turns negative after the int cast, is refused.
    if (textLength <= 0)
        return reject ("Rejected malformed state data");

    // The smaller of the bytes present and the declared length is read. For example, a 100-byte
    // block that declares 500 yields 92 bytes of text.
    const auto tree = treeFromXmlText (bytes + headerBytes, (size_t) juce::jmin (sizeInBytes - headerBytes, textLength));
    if (! tree.isValid())
        return reject ("Rejected malformed state data");

    return validateStateTree (tree, parameters);
}

// Reads base64 text that holds bare XML with no binary header. The character count is capped
// before decoding and the byte count after it.
StateValidationResult readEmbeddedState (const juce::String& text, juce::AudioProcessorValueTreeState& parameters)
{
    if (text.isEmpty())
        return reject ("No embedded state");
    if (text.length() > stateLimits::maxEmbeddedTextChars)
        return reject ("Rejected oversized embedded state");

    juce::MemoryOutputStream decoded;
    if (! juce::Base64::convertFromBase64 (decoded, text) || decoded.getDataSize() == 0
        || decoded.getDataSize() > (size_t) stateLimits::maxEmbeddedBytes)
        return reject ("Rejected malformed embedded state");

    const auto tree = treeFromXmlText (static_cast<const char*> (decoded.getData()), decoded.getDataSize());
    if (! tree.isValid())
        return reject ("Rejected malformed embedded XML");

    return validateStateTree (tree, parameters);
}

double numberOf (const juce::var& value)
{
    // Text goes through dspcore::parseNumberText. Numbers, including bools, convert directly.
    return value.isString() ? dspcore::parseNumberText (value.toString().toStdString()) : (double) value;
}
