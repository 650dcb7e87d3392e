/*
 * Drives ScopePanel's node editing through direct mouse calls and checks what its callbacks
 * report. NodeRig records every callback into vectors. Tests change rig.state and call apply() so
 * the panel sees the new state, then press, drag, double-click or wheel at nodePosition points.
 * The checks cover clamped frequency and gain on drags, which nodes the hit test accepts,
 * right-click handling, reset, remove and add by double-click, wheel Q steps, and where nodes sit
 * for a given state.
 */
#include "gui/scope/ScopePanel.h"
#include "gui/support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace scopenodeeditingtest
{
namespace
{
using Node = ScopePanel::DraggedNode;

// One onNodeDragged report: the node, its frequency in Hz and its gain in dB.
struct Drag
{
    Node node;
    float hz, db;
};

// A scope at the editor's size with every node callback recorded.
struct NodeRig
{
    // Declared before the panel, so it is initialised first and the panel's constructor already
    // sees boot disabled; with KD_SCREEN_BOOT at "0" the panel does not start in the booting
    // state.
    guitest::ScopedEnvironmentVariable noBoot { "KD_SCREEN_BOOT", "0" };
    ScopePanel panel;
    EqCurveState state;
    std::vector<Drag> drags;
    std::vector<Node> resets;
    std::vector<std::pair<float, float>> added;
    std::vector<int> removed;
    std::vector<std::pair<Node, float>> qs;

    NodeRig()
    {
        // At 568 x 250 the plot area is (20, 44, 528, 186), as the layout test in
        // ScopePanelCoreTest checks.
        panel.setSize (568, 250);
        state.on = true;
        state.hpfHz = 100.0f;
        state.lpfHz = 8000.0f;
        state.bodyGainDb = 3.0f;
        panel.setEqCurveState (state);
        // The callbacks capture this, so the rig must stay where it was built; copying or moving
        // it would leave the lambdas writing into the old object.
        panel.onNodeDragged = [this] (Node n, float hz, float db) { drags.push_back ({ n, hz, db }); };
        panel.onNodeReset = [this] (Node n) { resets.push_back (n); };
        panel.onBandAdded = [this] (float hz, float db) { added.emplace_back (hz, db); };
        panel.onBandRemoved = [this] (int band) { removed.push_back (band); };
        panel.onNodeQChanged = [this] (Node n, float q) { qs.emplace_back (n, q); };
    }

    void apply() { panel.setEqCurveState (state); }

    // Defaults to a single left-button press; double-click tests pass clicks = 2.
    juce::MouseEvent at (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier, int clicks = 1)
    {
        return guitest::mouseEventAt (panel, p, mods, clicks);
    }

    // Presses on the node, moves by (dx, dy) and releases; returns the last report.
    Drag drag (Node node, float dx, float dy, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto start = panel.nodePosition (node);
        panel.mouseDown (at (start, mods));
        panel.mouseDrag (at (start + juce::Point<float> (dx, dy), mods));
        // The report is read before mouseUp so it comes from the drag itself; with no report the
        // node is none, which makes the ASSERT_EQ in the caller fail instead of reading garbage.
        const auto report = drags.empty() ? Drag { ScopePanel::none, 0.0f, 0.0f } : drags.back();
        panel.mouseUp (at (start + juce::Point<float> (dx, dy), {}));
        return report;
    }

    void wheel (juce::Point<float> p, float deltaY)
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        panel.mouseWheelMove (at (p, {}), details);
    }
};

TEST (ScopeNodeEditing, DragReportsClampedFrequencyAndGain)
{
    NodeRig rig;
    auto& s = rig.state;
    // Band fields in order: on, frequency, gain, Q, type. Band 1 is given type 4 and Air type 3,
    // the two cases below that expect gain to stay at 0 dB.
    s.bands[0] = { true, 1000.0f, 4.0f, 1.0f, 0 };
    s.bands[1] = { true, 300.0f, 0.0f, 1.0f, 4 };
    s.airType = 3;
    rig.apply();

    struct Case
    {
        const char* name;
        Node node;
        float dx, dy;
        float hzLow, hzHigh, db;
    };
    const auto plot = rig.panel.getPlotArea();
    // Each row gives the offset in pixels plus the allowed Hz range and the expected dB. The body
    // starts at bodyGainDb 3 from the rig, so 10 px up must report 4.2 dB; the large moves check
    // the limits: +12 dB for body gain, 250 Hz for body frequency, +18 dB for a band, high-pass up
    // to 2 kHz and low-pass down to 1 kHz.
    const Case cases[] {
        { "body 10 px up: +1.2 dB", ScopePanel::body, 0.0f, -10.0f, 100.0f, 110.0f, 4.2f },
        { "body 200 px up stops at +12", ScopePanel::body, 0.0f, -200.0f, 100.0f, 110.0f, 12.0f },
        { "body far right stops at 250 Hz", ScopePanel::body, 300.0f, 0.0f, 250.0f, 250.0f, 3.0f },
        { "band 200 px up stops at +18", ScopePanel::band1, 0.0f, -200.0f, 990.0f, 1010.0f, 18.0f },
        { "band down", ScopePanel::band1, 0.0f, 50.0f, 990.0f, 1010.0f, -2.0f },
        { "high-cut band stays at 0 dB", (Node) (ScopePanel::band1 + 1), 0.0f, -50.0f, 290.0f, 310.0f, 0.0f },
        { "low-cut Air stays at 0 dB", ScopePanel::air, 0.0f, -50.0f, 9900.0f, 10100.0f, 0.0f },
        { "high-pass beyond 2 kHz", ScopePanel::highPass, 400.0f, -40.0f, 2000.0f, 2000.0f, 0.0f },
        { "low-pass never below 1 kHz", ScopePanel::lowPass, -400.0f, 0.0f, 1000.0f, 1000.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        rig.drags.clear();
        const auto report = rig.drag (c.node, c.dx, c.dy);
        // ASSERT, so a case with no matching report stops before its frequency and gain are read.
        ASSERT_EQ (report.node, c.node);
        EXPECT_GE (report.hz, c.hzLow);
        EXPECT_LE (report.hz, c.hzHigh);
        EXPECT_NEAR (report.db, c.db, 0.01f);
        EXPECT_EQ (rig.panel.getDraggedNode(), ScopePanel::none) << "released";
    }
    juce::ignoreUnused (plot);
}

TEST (ScopeNodeEditing, WhichNodesCanBeGrabbed)
{
    NodeRig rig;
    auto& s = rig.state;

    // With the filters at the ends of their range, 20 Hz and 20 kHz, neither corner can be
    // grabbed.
    s.hpfHz = 20.0f;
    s.lpfHz = 20000.0f;
    rig.apply();
    EXPECT_EQ (rig.panel.hitTestNode (rig.panel.nodePosition (ScopePanel::highPass)), ScopePanel::none) << "HPF at its bottom";
    EXPECT_EQ (rig.panel.hitTestNode (rig.panel.nodePosition (ScopePanel::lowPass)), ScopePanel::none) << "LPF at its top";

    // With the EQ off the body node cannot be grabbed, but the high-pass corner can once it is
    // moved off its 20 Hz end.
    s.on = false;
    s.hpfHz = 120.0f;
    rig.apply();
    EXPECT_EQ (rig.panel.hitTestNode (rig.panel.nodePosition (ScopePanel::body)), ScopePanel::none) << "EQ off";
    EXPECT_EQ (rig.panel.hitTestNode (rig.panel.nodePosition (ScopePanel::highPass)), ScopePanel::highPass)
        << "filter corners work with the EQ off";

    s.cleanupMode = true;
    rig.apply();
    const auto mud = rig.panel.nodePosition (ScopePanel::mud);
    // A point 20 px below the MUD centre still hits it and 24 px does not, which brackets the 22
    // px reach.
    EXPECT_EQ (rig.panel.hitTestNode (mud + juce::Point<float> (0.0f, 20.0f)), ScopePanel::mud) << "22 px reach";
    EXPECT_EQ (rig.panel.hitTestNode (mud + juce::Point<float> (0.0f, 24.0f)), ScopePanel::none);

    // An empty plot: nothing to grab.
    rig.panel.setSize (0, 0);
    // A fresh panel that was never sized has an empty plot, so even the origin hits no node.
    ScopePanel empty;
    empty.setEqCurveState (s);
    EXPECT_EQ (empty.hitTestNode ({ 0.0f, 0.0f }), ScopePanel::none);
}

TEST (ScopeNodeEditing, CleanupCentreFollowsTheDragAndStaysWhereDropped)
{
    NodeRig rig;
    rig.state.cleanupMode = true;
    rig.apply();
    const auto start = rig.panel.nodePosition (ScopePanel::mud);
    rig.panel.mouseDown (rig.at (start));
    // The drag goes 60 px right and 40 px down. The report keeps 0 dB and the node follows only
    // the horizontal move.
    rig.panel.mouseDrag (rig.at (start + juce::Point<float> (60.0f, 40.0f)));
    ASSERT_FALSE (rig.drags.empty());
    const auto sent = rig.drags.back();
    EXPECT_EQ (sent.node, ScopePanel::mud);
    EXPECT_EQ (sent.db, 0.0f);
    EXPECT_NEAR (rig.panel.nodePosition (ScopePanel::mud).x, start.x + 60.0f, 0.5f);
    rig.panel.mouseUp (rig.at (start + juce::Point<float> (60.0f, 40.0f), {}));
    // After release the state keeps the last reported frequency as mudHz.
    EXPECT_FLOAT_EQ (rig.panel.getEqState().mudHz, sent.hz);
    EXPECT_EQ (rig.panel.nodePosition (ScopePanel::mud).y, start.y) << "the centre moves sideways only";
}

TEST (ScopeNodeEditing, RightClickOnAFilterCornerDragsLikeALeftClick)
{
    NodeRig rig;
    // Right button on a filter corner: it drags like a left click, and the type menu callback is
    // never called.
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    int typeMenus = 0;
    rig.panel.onNodeTypeChanged = [&] (Node, int) { ++typeMenus; };
    const auto report = rig.drag (ScopePanel::highPass, 30.0f, 0.0f, right);
    EXPECT_EQ (report.node, ScopePanel::highPass);
    EXPECT_EQ (typeMenus, 0);
}

TEST (ScopeNodeEditing, RightClickOnABandOpensTheTypeMenuInsteadOfDragging)
{
    NodeRig rig;
    rig.state.bands[2] = { true, 700.0f, -4.0f, 1.0f, 2 };
    rig.apply();
    // The panel goes on the desktop so the popup menu can open its own window. Counting the
    // desktop components beforehand is how the test detects that the menu opened.
    rig.panel.addToDesktop (0);
    rig.panel.setVisible (true);
    int typeMenus = 0;
    rig.panel.onNodeTypeChanged = [&] (Node, int) { ++typeMenus; };

    const auto band = rig.panel.nodePosition ((Node) (ScopePanel::band1 + 2));
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    rig.panel.mouseDown (rig.at (band, juce::ModifierKeys::rightButtonModifier));
    // With onNodeTypeChanged set, a right-click on a band starts no drag.
    EXPECT_EQ (rig.panel.getDraggedNode(), ScopePanel::none);
    // The loop runs until the menu's window is on the desktop (however busy the machine).
    guitest::pumpUntil ([windowsBefore] { return juce::Desktop::getInstance().getNumComponents() > windowsBefore; });
    // The menu is dismissed; pumping messages afterwards lets any queued menu result arrive before
    // the callback count is checked.
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus()) << "the type menu is open";
    guitest::pumpMessages (50);
    EXPECT_EQ (typeMenus, 0) << "a dismissed menu changes nothing";

    // Without the callback the right-click drags like a left click.
    rig.panel.onNodeTypeChanged = nullptr;
    // The right button now reports a drag of band index 2 like a left click would.
    EXPECT_EQ (rig.drag ((Node) (ScopePanel::band1 + 2), 0.0f, -10.0f, juce::ModifierKeys::rightButtonModifier).node,
               ScopePanel::band1 + 2);
    // Removing the panel from the desktop keeps its window from outliving the test.
    rig.panel.removeFromDesktop();
}

TEST (ScopeNodeEditing, DoubleClicksResetRemoveAndAdd)
{
    NodeRig rig;
    rig.state.bands[3] = { true, 2000.0f, 5.0f, 1.0f, 0 };
    rig.apply();
    auto doubleClick = [&] (juce::Point<float> p) { rig.panel.mouseDoubleClick (rig.at (p, juce::ModifierKeys::leftButtonModifier, 2)); };

    // Double-clicking a band node removes that band and reports its index, 3; double-clicking a
    // fixed node such as Clarity reports a reset instead.
    doubleClick (rig.panel.nodePosition ((Node) (ScopePanel::band1 + 3)));
    EXPECT_EQ (rig.removed, std::vector<int> { 3 });
    doubleClick (rig.panel.nodePosition (ScopePanel::clarity));
    EXPECT_EQ (rig.resets, std::vector<Node> { ScopePanel::clarity });

    const auto plot = rig.panel.getPlotArea().toFloat();
    // A double-click on empty space adds a band: at the vertical centre of the plot it gets about
    // 0 dB, at the top edge +18 dB, the top of the -18..+18 scale. Its frequency is xToFrequency
    // of the click's x.
    doubleClick ({ plot.getX() + 150.0f, plot.getCentreY() });
    doubleClick ({ plot.getX() + 150.0f, plot.getY() });
    ASSERT_EQ (rig.added.size(), 2u);
    EXPECT_NEAR (rig.added[0].second, 0.0f, 0.2f) << "middle of the plot";
    EXPECT_NEAR (rig.added[1].second, 18.0f, 0.01f) << "top of the plot";
    EXPECT_NEAR (rig.added[0].first, rig.panel.xToFrequency (plot.getX() + 150.0f), 0.01f);

    // In cleanup mode a double-click on empty space adds no band.
    rig.state.cleanupMode = true;
    rig.apply();
    doubleClick ({ plot.getX() + 300.0f, plot.getY() + 10.0f });
    EXPECT_EQ (rig.added.size(), 2u) << "no bands added in cleanup mode";
}

TEST (ScopeNodeEditing, WheelChangesQWithinRange)
{
    NodeRig rig;
    // Q 9.5 stepped up must report 10, and Air Q 0.31 stepped down 0.3, so each step stays inside
    // the range the test name refers to. The body goes from its default to 1.08. The high-pass
    // corner has no Q, so four wheel moves give three reports.
    rig.state.bands[0] = { true, 1000.0f, 4.0f, 9.5f, 0 };
    rig.state.airQ = 0.31f;
    rig.state.airGainDb = 2.0f;
    rig.apply();

    rig.wheel (rig.panel.nodePosition (ScopePanel::band1), 1.0f);
    rig.wheel (rig.panel.nodePosition (ScopePanel::air), -1.0f);
    rig.wheel (rig.panel.nodePosition (ScopePanel::body), 1.0f);
    rig.wheel (rig.panel.nodePosition (ScopePanel::highPass), 1.0f);
    ASSERT_EQ (rig.qs.size(), 3u) << "the high-pass corner has no Q";
    EXPECT_EQ (rig.qs[0].first, ScopePanel::band1);
    EXPECT_FLOAT_EQ (rig.qs[0].second, 10.0f);
    EXPECT_FLOAT_EQ (rig.qs[1].second, 0.3f);
    EXPECT_FLOAT_EQ (rig.qs[2].second, 1.08f);
}

TEST (ScopeNodeEditing, NodePositionsFollowTheState)
{
    NodeRig rig;
    // The gain scale spans 36 dB, -18 to +18, over the plot's height. A node at g dB sits (g + 18)
    // / 36 of the height above the bottom, so the high-pass corner at -3.0103 dB sits (18 -
    // 3.0103) / 36 up.
    const auto plot = rig.panel.getPlotArea().toFloat();
    // The high-pass node sits on its own curve at -3.01 dB, MUD and BOX at fixed heights.
    EXPECT_NEAR (rig.panel.nodePosition (ScopePanel::highPass).y, plot.getBottom() - (18.0f - 3.0103f) / 36.0f * plot.getHeight(), 0.05f);
    // 0.3888889 = 14/36 puts MUD at -4 dB, 0.25 = 9/36 puts BOX at -9 dB, and 21/36 puts the body
    // at its +3 dB gain from the rig.
    EXPECT_NEAR (rig.panel.nodePosition (ScopePanel::mud).y, plot.getBottom() - 0.3888889f * plot.getHeight(), 0.01f);
    EXPECT_NEAR (rig.panel.nodePosition (ScopePanel::box).y, plot.getBottom() - 0.25f * plot.getHeight(), 0.01f);
    EXPECT_NEAR (rig.panel.nodePosition (ScopePanel::body).y, plot.getBottom() - 21.0f / 36.0f * plot.getHeight(), 0.01f);
    // Mapping 1234 Hz to x and back may drift by up to 3 Hz.
    EXPECT_NEAR (rig.panel.xToFrequency (rig.panel.frequencyToX (1234.0f)), 1234.0f, 3.0f);
}
} // namespace
} // namespace scopenodeeditingtest
