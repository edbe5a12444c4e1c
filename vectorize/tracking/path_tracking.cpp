// Path tracking: the raster scan, the step loop with its node rules, restarts from nodes, gap
// jumping and the step appenders.
#include "vectorize/tracking/path_tracking.h"

#include "core/raster/pixel_access.h"
#include "core/raster/state.h"
#include "core/settings/state.h"
#include "core/vector_store/state.h"
#include "services/services.h"
#include "vectorize/tracking/move_tables.h"
#include "vectorize/tracking/node_index.h"
#include "vectorize/tracking/node_refinement.h"
#include "vectorize/tracking/path_reduction.h"
#include "vectorize/tracking/tracking_pixels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

using tracking_detail::InkIn;
using tracking_detail::Region;

namespace {

// Turns the ink of the working raster into paths by walking along it one pixel at a time. The scan
// in Run starts a path at each ink pixel it meets; StepLoop then erases the pixel behind it,
// records the step and chooses the next pixel, until a node, a dead end or a full table ends the
// path. TrackChain hands the steps to FinishTrackedPath and starts again from the nodes still
// open. Table and node positions live in the shared PathTracking state, and a full node table is
// compacted in mid-run, so node indices must not be held across AddPathNode.
constexpr const char* kNodeTableFullText = "PathNodeTable[] array limit of 3998 exceeded";
constexpr const char* kArrayErrorCaption = "Array Error";

// Makes a turn in either direction a valid code: -1 becomes 7 and 9 becomes 1.
int Wrap(int d) {
    return ((d % 8) + 8) % 8;
}
// Even codes are the diagonals, so the two codes beside a diagonal are straight and the other way
// round.
bool Diagonal(int d) {
    return (d & 1) == 0;
}

// The direction code from (x, y) to a neighbour (nx, ny); -1 when it is no neighbour.
int DirectionTo(int x, int y, int nx, int ny) {
    for (int d = 0; d < kDirectionCount; ++d)
        if (x + NeighbourOffsets[d][0] == nx && y + NeighbourOffsets[d][1] == ny) return d;
    return -1;
}

// Node indices by pixel; rebuilt whenever the table is compacted or emptied.
PathNodeIndex Nodes;

void RebuildNodeIndex() {
    Nodes.Clear();
    for (int k = 1; k <= PathTracking.PathNodeCount; ++k)
        Nodes.Add(PathTracking.PathNodeTable[k].x, PathTracking.PathNodeTable[k].y, k);
}

// The run of one TrackPaths call: regions, counters and the current path.
class Tracker {
  public:
    Tracker() {
        view_ = tracking_detail::ClippedView();
        // The tracked region is the view less two pixels on each side. Paths start and neighbours
        // are counted only within it, while erasing and colour reads are allowed in the whole
        // view.
        region_ = {view_.left + 2, view_.top + 2, view_.right - 2, view_.bottom - 2};
        paper_ = tracking_detail::PaperIndex();
        bits_ = WorkingRaster.RasterBits;
    }
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    void Run();

  private:
    // Counts the ink neighbours of (x, y) in RasterBits within the tracking region into
    // NeighbourFlags and NeighbourCount.
    int CountRegionNeighbours(int x, int y) {
        PathTrackingState& t = PathTracking;
        t.NeighbourCount = tracking_detail::NeighbourInk(region_, x, y, bits_, ink_, t.NeighbourFlags);
        return t.NeighbourCount;
    }

    // The counter goes up even if the pixel was already paper, so processed_ counts erasures and
    // not distinct pixels. TrackChain relies on it to see whether a path got anywhere.
    void Erase(int x, int y) {
        if (!view_.Contains(x, y)) return;
        PutRasterPixel(x, y, paper_, bits_);
        ++processed_;
    }

    // A step that fills the table makes AppendPathStep emit the path so far. stepsRecorded_ runs
    // on over that, so it can exceed the number of steps in the table.
    void Record(int x1, int y1, int x2, int y2) {
        (void)AppendPathStep(x1, y1, x2, y2);
        ++stepsRecorded_;
    }
    // A move is recorded one round after it was made, so each way of ending a path has to call
    // this first or the last step is lost. Setting px_ and py_ to the current pixel marks the step
    // as written.
    void RecordFromPrevious() {
        if (px_ != cx_ || py_ != cy_) Record(px_, py_, cx_, cy_);
    }

    PathNode& Start() {
        return startIsScratch_ ? scratchStart_ : PathTracking.PathNodeTable[PathTracking.CurrentPathNode];
    }
    bool NearStart(int x, int y) {
        const PathNode& s = Start();
        return std::abs(x - s.x) <= 1 && std::abs(y - s.y) <= 1;
    }
    // State -1 still counts as open for restarts. It only makes NodeRules ignore the node while a
    // path beside it has recorded nothing yet.
    void MarkIfNearStart(int node) {
        if (node <= 0) return;
        PathNode& n = PathTracking.PathNodeTable[node];
        if (NearStart(n.x, n.y)) n.state = -1;
    }
    // Node indices move when a full table is compacted; pixels do not.
    static int FindNode(int x, int y) {
        const PathTrackingState& t = PathTracking;
        for (int k = t.PathNodeCount; k >= 1; --k)
            if (t.PathNodeTable[k].x == x && t.PathNodeTable[k].y == y) return k;
        return 0;
    }
    // Adds a node with refinement; 0 when the table is full (the caller then ends its path
    // without the node).
    int AddRefinedNode(int x, int y) {
        const int k = AddPathNode(x, y);
        if (k > 0) (void)RefineNodePosition(x, y, ink_);
        return k;
    }

    int SkipPaper(const uint8_t* row, int x, int depth) const;
    void Progress();
    void StartPath(int x, int y);
    void TrackChain();
    bool StepLoop(); // false when the path ended
    bool JumpFromPathEnd(int* candidates, int* candidateCount);
    int ChooseDirection(int* candidates, int candidateCount);
    bool EndAtNodeAhead(const int* candidates, int choice);
    bool NodeRules(const int* candidates, int candidateCount, bool* ended);
    int OrthogonalRule(const int* candidates) const;
    static bool NodeTest(const int* n);
    void EndPath();

    Region view_;
    Region region_;
    int paper_ = 1;
    uint8_t* bits_ = nullptr;
    // The ink rule stands for the whole run (gap jumping's test of the saved pixels asks its own).
    PixelTestTable ink_;
    // inkCount_ is the ink found before tracking starts, processed_ the erasures so far; their
    // ratio drives the progress display. lastProgress_ starts at a value processed_ does not have,
    // so the first call is not taken for a repeat.
    unsigned inkCount_ = 0;
    unsigned processed_ = 0;
    unsigned lastProgress_ = ~0u;
    bool cancelled_ = false;

    int startIndex_ = 0; // colour index of the path start pixel
    // When no node could be added for the start pixel, scratchStart_ stands in for it. Such a path
    // has no table entry and so no restarts.
    bool startIsScratch_ = false;
    PathNode scratchStart_;
    // The current and the previous pixel. They are equal when no step is waiting to be recorded.
    int cx_ = 0, cy_ = 0, px_ = 0, py_ = 0;
    bool firstStep_ = true;
    int direction_ = NoDirection;
    int previousDirection_ = NoDirection;
    int stepsRecorded_ = 0;
    std::vector<int> nearby_;
};

void Tracker::Progress() {
    // With 95 ink pixels Run sets the step to 10, so at 30 erasures the bar is redrawn with 3
    // marks. The escape key is polled only when the bar moves.
    const unsigned per = std::max(1u, PathTracking.RowsPerProgressStep);
    if (processed_ == lastProgress_) return;
    if (processed_ % per != 0 && processed_ != inkCount_) return;
    lastProgress_ = processed_;
    ShowProgressStep(0);
    for (unsigned i = 0, n = std::min(processed_ / per, 10u); i < n; ++i)
        ShowProgressStep(1);
    if (PollEscapeKey() == 1) cancelled_ = true;
}

// A straight candidate with a diagonal one beside it is taken first, because the diagonal pixel
// also touches the straight one and can be reached from there. Going diagonally at once would
// leave the straight pixel behind as stray ink.
int Tracker::OrthogonalRule(const int* candidates) const {
    static constexpr int kOrder[4] = {kDirLeft, kDirUp, kDirRight, kDirDown};
    for (int o : kOrder)
        if (candidates[o] && (candidates[Wrap(o - 1)] || candidates[Wrap(o + 1)])) return o;
    return -1;
}

bool Tracker::NodeTest(const int* n) {
    int count = 0;
    for (int d = 0; d < kDirectionCount; ++d)
        count += n[d] != 0;
    if (count < 2) return false;
    // Exactly one vertical and exactly one horizontal neighbour form a right-angled corner, which
    // is a node even with only two neighbours.
    if ((n[kDirUp] != 0) != (n[kDirDown] != 0) && (n[kDirRight] != 0) != (n[kDirLeft] != 0)) return true;
    if (count < 3) return false;
    const bool horizontal = n[kDirRight] || n[kDirLeft];
    const bool vertical = n[kDirUp] || n[kDirDown];
    if (!horizontal) {
        // A diagonal touching the upper pixel belongs to the same line, so up, up-left and down
        // together are no node. Up with both lower diagonals is a fork and stays one. The tests
        // below repeat this for the other three sides.
        if (n[kDirUp] && (n[kDirUpLeft] || n[kDirUpRight]) && !(n[kDirDownRight] && n[kDirDownLeft]))
            return false;
        if (n[kDirDown] && (n[kDirDownRight] || n[kDirDownLeft]) && !(n[kDirUpLeft] && n[kDirUpRight]))
            return false;
        return true;
    }
    if (vertical) return true;
    if (n[kDirRight] && (n[kDirUpRight] || n[kDirDownRight]) && !(n[kDirDownLeft] && n[kDirUpLeft]))
        return false;
    if (n[kDirLeft] && (n[kDirDownLeft] || n[kDirUpLeft]) && !(n[kDirDownRight] && n[kDirUpRight]))
        return false;
    return true;
}

void Tracker::StartPath(int x, int y) {
    PathTrackingState& t = PathTracking;
    // The colour is read before anything is erased, because TrackChain paints it back at each
    // restart.
    startIndex_ = view_.Contains(x, y) ? GetRasterPixel(x, y, bits_) : 0;
    PixelAccess.DrawColor24 = view_.Contains(x, y) ? PixelAccess.LastReadColor : 0;
    const int node = AddPathNode(x, y);
    startIsScratch_ = node == 0;
    if (startIsScratch_) {
        scratchStart_ = {x, y, 1, -1};
    } else {
        t.CurrentPathNode = node;
    }
    firstStep_ = true;
    cx_ = px_ = x;
    cy_ = py_ = y;
    stepsRecorded_ = 0;
    t.PathStepTable[0] = {};
    int flags[kDirectionCount];
    if (tracking_detail::NeighbourInk(view_, x, y, bits_, ink_, flags) >= 2) {
        // If the start lies in a horizontal run of at least three ink pixels, the run goes into
        // record 0. The scan meets the run at some pixel of it, and corner marking needs to see
        // the whole line there. A run from x 10 to 12 gives a difference of 2 and is stored with
        // run 3.
        int first = x;
        while (first - 1 >= view_.left + 1 && InkIn(view_, first - 1, y, bits_, ink_))
            --first;
        int last = x;
        while (last + 1 <= view_.right - 1 && InkIn(view_, last + 1, y, bits_, ink_))
            ++last;
        if (last - first > 1) {
            PathStep& s = t.PathStepTable[0];
            s = {0, first, y, last, y, RunLength(last - first), 1, 0};
        }
    }
    direction_ = previousDirection_ = NoDirection;
    t.PathStepCount = 0;
}

void Tracker::EndPath() {
    FinishTrackedPath(1, 1);
    PathTracking.PathStepCount = 0;
}

// The path from the current start and every restart from its nodes.
void Tracker::TrackChain() {
    PathTrackingState& t = PathTracking;
    unsigned progressMark = processed_;
    int idleRestarts = 0;
    int restartX = -1, restartY = -1; // the node the last restart began at
    for (;;) {
        while (StepLoop()) {
        }
        EndPath();
        if (cancelled_ || startIsScratch_) return;
        // A path that neither erased nor recorded anything would restart here for ever, and so
        // would a node whose paths keep erasing only its own re-inked pixel.
        if (processed_ <= progressMark && stepsRecorded_ == 0) Start().state = 0;
        // A restart takes one off processed_ for the repainted pixel, so erasing that pixel alone
        // brings the count to progressMark + 1. Three such rounds in a row at the same pixel close
        // the node.
        const bool sameNode = restartX == Start().x && restartY == Start().y;
        idleRestarts = (sameNode && processed_ <= progressMark + 1) ? idleRestarts + 1 : 0;
        if (idleRestarts >= 3) {
            Start().state = 0;
            idleRestarts = 0;
        }
        // The node keeps its turn until its state is 0, so all its branches are tracked before the
        // next node is used. Only the current node is ever closed, so the nodes after it are still
        // open.
        if (t.CurrentPathNode < t.PathNodeCount && t.PathNodeTable[t.CurrentPathNode].state == 0)
            ++t.CurrentPathNode;
        if (t.CurrentPathNode < 1 || t.CurrentPathNode > t.PathNodeCount) return;
        PathNode& node = t.PathNodeTable[t.CurrentPathNode];
        if (node.state == 0) return;
        cx_ = px_ = restartX = node.x;
        cy_ = py_ = restartY = node.y;
        firstStep_ = true;
        stepsRecorded_ = 0;
        if (view_.Contains(node.x, node.y)) {
            // The start pixel was erased when its last path left it. It gets its ink back for the
            // new path, which erases it again, and the count is lowered so that it is not counted
            // twice.
            PutRasterPixelClipped(node.x, node.y, startIndex_, bits_);
            if (processed_ > 0) --processed_;
        }
        progressMark = processed_;
    }
}

bool Tracker::NodeRules(const int* candidates, int candidateCount, bool* ended) {
    PathTrackingState& t = PathTracking;
    *ended = false;
    // Only nodes after the current one are looked at, so without any there is nothing to touch.
    if (t.PathNodeCount <= t.CurrentPathNode && !startIsScratch_) return false;
    int touch = 0;
    int nodeInDirection[kDirectionCount] = {0, 0, 0, 0, 0, 0, 0, 0};
    int nodeX[8] = {}, nodeY[8] = {};
    int nodeDirection = -1;
    bool touchedSelf = false;
    const int after = startIsScratch_ ? 0 : t.CurrentPathNode;
    // The index is stale after a compaction and is rebuilt on the next lookup.
    if (!PathTracking.NodeIndexValid) {
        RebuildNodeIndex();
        PathTracking.NodeIndexValid = true;
    }
    Nodes.Near(cx_, cy_, after, t.PathNodeCount, &nearby_);
    for (int k : nearby_) {
        const PathNode& n = t.PathNodeTable[k];
        // Without this a path would run straight back into a node beside its own start before it
        // had recorded a step.
        if (stepsRecorded_ == 0 && n.state == -1 && NearStart(n.x, n.y)) continue;
        if (std::abs(n.x - cx_) > 1 || std::abs(n.y - cy_) > 1) continue;
        const int d = DirectionTo(cx_, cy_, n.x, n.y);
        if (d < 0) {
            ++touch;
            touchedSelf = true;
            continue;
        }
        // A neighbouring node counts 2 and one at the current pixel 1, so any neighbouring node
        // leads to the separation test below.
        touch += 2;
        nodeInDirection[d] = k;
        nodeX[d] = n.x;
        nodeY[d] = n.y;
        if (nodeDirection < 0) nodeDirection = d;
    }
    if (touch == 0) return false;
    int separate[kDirectionCount];
    int separateCount = 0;
    // Nodes in adjoining directions count as one place to end, not several. Two nodes side by side
    // are both left out, touch drops to 0 and the path ends on the first node found.
    if (touch >= 2) {
        for (int d = 0; d < kDirectionCount; ++d)
            if (nodeInDirection[d] && !nodeInDirection[Wrap(d - 1)] && !nodeInDirection[Wrap(d + 1)])
                separate[separateCount++] = d;
        touch = separateCount;
    }
    if (nodeDirection < 0) {
        // Only a node at the current pixel itself.
        *ended = touchedSelf;
        return touchedSelf;
    }
    const int d = nodeDirection;
    if (touch < 2) {
        // The only way on is a straight pixel that lies beside the node's diagonal. The path goes
        // to that pixel and makes it a node, so it is not left behind as ink when the path cuts
        // across the corner.
        if (!firstStep_ && candidateCount == 1 && Diagonal(d)) {
            int widened[kDirectionCount];
            std::memcpy(widened, candidates, sizeof widened);
            widened[d] = 1;
            const int o = OrthogonalRule(widened);
            if (o >= 0) {
                Erase(cx_, cy_);
                RecordFromPrevious();
                const int qx = cx_ + NeighbourOffsets[o][0];
                const int qy = cy_ + NeighbourOffsets[o][1];
                MarkIfNearStart(AddRefinedNode(qx, qy));
                Erase(qx, qy);
                Record(cx_, cy_, qx, qy);
                *ended = true;
                return true;
            }
        }
        bool branch = false;
        for (int c = 0; c < 8; ++c) {
            // A candidate in the node's direction or right beside it belongs to the same line. One
            // at least two eighths away, such as code 5 against node code 1 with a difference of
            // 4, is a separate line leaving from here.
            const int diff = Wrap(c - d);
            if (candidates[c] && diff >= 2 && diff <= 6) branch = true;
        }
        if (branch) {
            // The waiting step has to be in the table before the path is emitted. Setting px_ and
            // py_ afterwards stops the RecordFromPrevious below from writing it again into the
            // next path.
            RecordFromPrevious();
            const int k = AddRefinedNode(cx_, cy_);
            if (k > 0) t.PathNodeTable[k].state = -1;
            FinishTrackedPath(1, 1);
            t.PathStepCount = 0;
            px_ = cx_;
            py_ = cy_;
        }
        Erase(cx_, cy_);
        RecordFromPrevious();
        // The node's position comes from the local copy, and its index is looked up again, because
        // adding a node above may have compacted the table.
        Record(cx_, cy_, nodeX[d], nodeY[d]);
        MarkIfNearStart(FindNode(nodeX[d], nodeY[d]));
    } else {
        // Several separate nodes touch this pixel, so it becomes a node itself. The path up to it
        // is emitted first, then each link to a neighbouring node as a path of one step.
        Erase(cx_, cy_);
        RecordFromPrevious();
        const int k = AddRefinedNode(cx_, cy_);
        if (k > 0) t.PathNodeTable[k].state = -1;
        FinishTrackedPath(1, 1);
        for (int i = 0; i < separateCount; ++i) {
            const int sd = separate[i];
            t.PathStepCount = 0;
            MarkIfNearStart(FindNode(nodeX[sd], nodeY[sd]));
            Record(cx_, cy_, nodeX[sd], nodeY[sd]);
            FinishTrackedPath(1, 1);
        }
        t.PathStepCount = 0;
    }
    *ended = true;
    return true;
}

// A path end with no neighbour to go on to: the path ends there, unless a jump over a gap of up to
// GapJumpDistance finds ink, which becomes the one candidate. False when the path ended.
bool Tracker::JumpFromPathEnd(int* candidates, int* candidateCount) {
    const int gap = VectorizationSettings.GapJumpDistance;
    int jumped = 0;
    if (gap <= 0) {
        if (firstStep_) {
            // A path that cannot take even its first step shows that its start has no ink left
            // around it, so the node is closed.
            Start().state = 0;
        } else {
            RecordFromPrevious();
            // An end within one pixel of the start is joined to it, which closes a loop. At least
            // two recorded steps are required, or a path that has hardly left its start would
            // count as closed.
            if (NearStart(cx_, cy_) && stepsRecorded_ >= 2) Record(cx_, cy_, Start().x, Start().y);
        }
        Erase(cx_, cy_);
        return false;
    }
    if (firstStep_) {
        direction_ = kDirLeft;
        Start().state = 0;
        jumped = JumpPathGap(cx_, cy_, &direction_, kDirLeft, ink_);
        previousDirection_ = kDirLeft;
    } else {
        RecordFromPrevious();
        // The step has just been written. Without this the advance after a successful jump would
        // record it a second time.
        px_ = cx_;
        py_ = cy_;
        if (NearStart(cx_, cy_) && stepsRecorded_ >= 2) {
            Record(cx_, cy_, Start().x, Start().y);
            Erase(cx_, cy_);
            return false;
        }
        const int before = direction_;
        jumped = JumpPathGap(cx_, cy_, &direction_, previousDirection_, ink_);
        previousDirection_ = before;
    }
    if (jumped == 0) {
        // JumpPathGap erases without touching the counter, so a failed jump is counted here. After
        // a successful one StepLoop erases the same pixel again and counts it then.
        ++processed_; // the jump erased the end pixel
        return false;
    }
    std::fill(candidates, candidates + kDirectionCount, 0);
    if (direction_ >= 0 && direction_ < kDirectionCount) candidates[direction_] = 1;
    *candidateCount = 1;
    return true;
}

// The direction the path goes on in among the candidates (the orthogonal rule, else straight on or
// an eighth of a turn either side, else the first); -1 when none. While nothing is recorded yet, a
// choice that is no diagonal rules out the two candidates beside its opposite direction.
int Tracker::ChooseDirection(int* candidates, int candidateCount) {
    int choice = -1;
    if (candidateCount >= 2) choice = OrthogonalRule(candidates);
    if (choice < 0) {
        // On a first step the previous pixel equals the current one and no direction comes back,
        // so the path is treated as coming from above. Otherwise, with back 3, the order tried is
        // 7 for straight on, then 6 and 0.
        int back = DirectionTo(cx_, cy_, px_, py_);
        if (back < 0) back = kDirUp;
        for (int turn : {4, 3, 5})
            if (choice < 0 && candidates[Wrap(back + turn)]) choice = Wrap(back + turn);
        for (int d = 0; d < 8 && choice < 0; ++d)
            if (candidates[d]) choice = d;
    }
    if (choice < 0) return -1;
    // With choice 1 the opposite is 5, so candidates 4 and 6 are cleared. The caller's array is
    // changed, which keeps EndAtNodeAhead from testing those two pixels.
    if (stepsRecorded_ == 0 && !Diagonal(choice)) {
        const int opposite = Wrap(choice + 4);
        candidates[Wrap(opposite - 1)] = 0;
        candidates[Wrap(opposite + 1)] = 0;
    }
    return choice;
}

// Node look-ahead: the path ends on the first candidate, from `choice` on clockwise, that the node
// test makes a node (recorded, with its blocked direction); true when it did.
bool Tracker::EndAtNodeAhead(const int* candidates, int choice) {
    PathTrackingState& t = PathTracking;
    for (int r = 0; r < kDirectionCount; ++r) {
        const int tdir = Wrap(choice + r);
        if (!candidates[tdir]) continue;
        const int qx = cx_ + NeighbourOffsets[tdir][0];
        const int qy = cy_ + NeighbourOffsets[tdir][1];
        // The current pixel is not erased yet and so counts as a neighbour of the pixel ahead.
        // Erasing it first would make a corner or fork ahead look like a plain line.
        CountRegionNeighbours(qx, qy);
        int flags[8];
        std::memcpy(flags, t.NeighbourFlags, sizeof flags);
        if (!NodeTest(flags)) continue;
        const int k = AddRefinedNode(qx, qy);
        if (k > 0) {
            MarkIfNearStart(k);
            // A diagonal beside a straight neighbour is blocked for the first step out of this
            // node, as it can be reached through the straight one. Where several pairs apply, the
            // last test that holds decides. Without any, -1 stays and matches no direction.
            int blocked = -1;
            const int* n = flags;
            if (n[kDirLeft] && n[kDirUpLeft]) blocked = kDirUpLeft;
            if (n[kDirLeft] && n[kDirDownLeft]) blocked = kDirDownLeft;
            if (n[kDirRight] && n[kDirUpRight]) blocked = kDirUpRight;
            if (n[kDirRight] && n[kDirDownRight]) blocked = kDirDownRight;
            if (n[kDirUp] && n[kDirUpLeft]) blocked = kDirUpLeft;
            if (n[kDirUp] && n[kDirUpRight]) blocked = kDirUpRight;
            if (n[kDirDown] && n[kDirDownLeft]) blocked = kDirDownLeft;
            if (n[kDirDown] && n[kDirDownRight]) blocked = kDirDownRight;
            t.PathNodeTable[k].blockedDirection = blocked;
        }
        // With a full node table the path still ends on this pixel, only without a node to restart
        // from.
        RecordFromPrevious();
        Record(cx_, cy_, qx, qy);
        Erase(cx_, cy_);
        Erase(qx, qy);
        return true;
    }
    return false;
}

bool Tracker::StepLoop() {
    PathTrackingState& t = PathTracking;
    Progress();
    if (cancelled_) {
        // On cancelling, the waiting step is still written, so the path handed over by EndPath
        // reaches the current pixel.
        RecordFromPrevious();
        Erase(cx_, cy_);
        return false;
    }
    CountRegionNeighbours(cx_, cy_);
    int candidates[kDirectionCount];
    int candidateCount = 0;
    for (int d = 0; d < kDirectionCount; ++d) {
        candidates[d] = t.NeighbourFlags[d];
        // The blocked direction holds only while leaving the node; later steps of the path may use
        // the same code.
        if (firstStep_ && d == Start().blockedDirection) candidates[d] = 0;
        candidateCount += candidates[d] != 0;
    }

    bool ended = false;
    // Known nodes are checked before the candidate count, because their pixels are usually erased
    // already and would make the place look like a dead end.
    if (NodeRules(candidates, candidateCount, &ended) && ended) return false;

    if (candidateCount == 0 && !JumpFromPathEnd(candidates, &candidateCount)) return false;

    const int choice = ChooseDirection(candidates, candidateCount);
    if (choice < 0) {
        Erase(cx_, cy_);
        return false;
    }
    if (EndAtNodeAhead(candidates, choice)) return false;

    // Advance.
    Erase(cx_, cy_);
    RecordFromPrevious();
    px_ = cx_;
    py_ = cy_;
    firstStep_ = false;
    cx_ += NeighbourOffsets[choice][0];
    cy_ += NeighbourOffsets[choice][1];
    // previousDirection_ keeps the last direction that differed from the present one. A gap jump
    // tries it second, which helps when the line bends just before its end.
    if (choice != direction_) {
        previousDirection_ = direction_;
        direction_ = choice;
    }
    return true;
}

// The first pixel from x on that is not inside a run of set bytes (paper for this run).
int Tracker::SkipPaper(const uint8_t* row, int x, int depth) const {
    // The result may lie past the region, so the caller has to test it. It may also still be
    // paper: at depth 1, x = 3 is returned unchanged because only whole bytes and words are
    // skipped, and the pixel test decides.
    const int last = region_.right;
    auto allSet = [&](int64_t byte, int count) {
        for (int i = 0; i < count; ++i)
            if (row[byte + i] != 0xFF) return false;
        return true;
    };
    switch (depth) {
    case 1:
        // Eight bytes at a time from a word's start on; the bytes of the word's rest one by one.
        for (;;) {
            uint64_t word;
            if ((x & 63) == 0 && x + 63 <= last &&
                (std::memcpy(&word, row + (x >> 3), sizeof word), word == ~uint64_t(0))) {
                x += 64;
            } else if ((x & 7) == 0 && x + 7 <= last && row[x >> 3] == 0xFF) {
                x += 8;
            } else {
                break;
            }
        }
        break;
    case 4:
        // Two pixels share a byte, so the skip needs an even x and takes eight pixels from four
        // bytes at a time.
        while ((x & 1) == 0 && x + 7 <= last && allSet(x >> 1, 4))
            x += 8;
        break;
    case 8:
        while (x + 3 <= last && allSet(x, 4))
            x += 4;
        break;
    case 24:
        while (x <= last && allSet(int64_t(x) * 3, 3))
            ++x;
        break;
    default:
        break;
    }
    return x;
}

void Tracker::Run() {
    PathTrackingState& t = PathTracking;
    if (bits_ == nullptr || view_.right < view_.left || view_.bottom < view_.top) return;
    const int depth = WorkingRaster.BitMapInfo.bmiHeader.biBitCount;
    const int64_t stride = WorkingRaster.RasterStride;
    // Runs of set bytes are skipped only when a pixel of all set bits is paper for this run's ink
    // rule, whatever the palette says.
    const uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const uint8_t zeros[4] = {0, 0, 0, 0};
    // A probe pixel of all set bits is put through the ink rule itself. The fast count needs more:
    // set bits must be paper and clear bits ink, as it takes each clear bit for an ink pixel.
    const bool skipSetBytes = TestRasterPixel(0, 0, ones) == 0;
    const bool clearBitIsInk = depth == 1 && TestRasterPixel(0, 0, zeros) == 1;
    inkCount_ =
        tracking_detail::CountInkPixels(view_, bits_, ink_, depth == 1 && skipSetBytes && clearBitIsInk);
    // Adding 10 before dividing keeps the step at 1 or more on a raster without ink.
    t.RowsPerProgressStep = (inkCount_ + 10) / 10;
    ShowStatusMessage("Tracking Paths ..");
    ShowProgressStep(0);
    ShowProgressStep(1);
    t.PathNodeCount = 0;
    t.CurrentPathNode = 0;

    for (int y = region_.top; y <= region_.bottom && !cancelled_; ++y) {
        if (PollEscapeKey() == 1) {
            cancelled_ = true;
            break;
        }
        int x = region_.left;
        while (x <= region_.right && !cancelled_) {
            if (skipSetBytes) x = SkipPaper(bits_ + int64_t(y) * stride, x, depth);
            if (x > region_.right) break;
            // One start need not use up all the ink in reach. What a chain leaves behind is met
            // later in the scan and starts a path of its own.
            if (ink_.Test(x, y, bits_) == 1) {
                StartPath(x, y);
                TrackChain();
            }
            ++x;
        }
    }
    ShowProgressStep(2);
    ShowProgressStep(0);
}

} // namespace

// Set bits of a word by halves, quarters and bytes: the build targets processors without a
// population count instruction, where the library's count goes bit by bit.
static unsigned SetBits(uint64_t v) {
    // For 0xFF the steps give 0xAA, then 0x44, then 0x08. The final multiplication adds all byte
    // counts in the top byte, here 8.
    v -= (v >> 1) & 0x5555555555555555ull;
    v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return unsigned((v * 0x0101010101010101ull) >> 56);
}

unsigned tracking_detail::CountInkPixels(const Region& view, const uint8_t* bits, const PixelTestTable& test,
                                         bool bytewise) {
    const int64_t stride = WorkingRaster.RasterStride;
    unsigned count = 0;
    for (int y = view.top; y <= view.bottom; ++y) {
        const uint8_t* row = bits + int64_t(y) * stride;
        int x = view.left;
        while (x <= view.right) {
            if (bytewise && (x & 63) == 0 && x + 63 <= view.right) {
                uint64_t word;
                std::memcpy(&word, row + (x >> 3), sizeof word);
                // Clear bits are the ink, so the set ones are taken off: a byte of 0xFE holds 8 -
                // 7 = 1 ink pixel. Columns outside whole bytes at either edge of the view go
                // through the pixel test below.
                count += 64u - SetBits(word);
                x += 64;
                continue;
            }
            if (bytewise && (x & 7) == 0 && x + 7 <= view.right) {
                count += 8u - SetBits(row[x >> 3]);
                x += 8;
                continue;
            }
            count += test.Test(x, y, bits) == 1;
            ++x;
        }
    }
    return count;
}

void ResetPathTracking() {
    PathTracking = {};
    MoveTables = {};
    PathTracking.NodeIndexValid = false;
    InvalidatePathEndMoveIndex();
}

int AddPathNode(int x, int y) {
    PathTrackingState& t = PathTracking;
    // Compaction drops the closed nodes and those before the current one, and the current node
    // becomes number 1. If every node from there on is still open, nothing is freed and the call
    // returns 0.
    if (t.PathNodeCount >= PathNodeCapacity) {
        // Keep the current node and every later open one; the moves of dropped nodes go too.
        std::vector<PathNode> kept;
        if (t.CurrentPathNode >= 1 && t.CurrentPathNode <= t.PathNodeCount)
            kept.push_back(t.PathNodeTable[t.CurrentPathNode]);
        for (int k = std::max(t.CurrentPathNode + 1, 1); k <= t.PathNodeCount; ++k)
            if (t.PathNodeTable[k].state != 0) kept.push_back(t.PathNodeTable[k]);
        std::vector<PathEndMove> moves;
        MoveTablesState& m = MoveTables;
        // The moves by their from pixel, each pixel's in table order, looked up per kept node (a
        // walk over every move for every node was millions of comparisons per compaction). A from
        // point off the pixel grid equals no node's pixel.
        auto onPixel = [](double v) {
            return v >= -2147483648.0 && v <= 2147483647.0 && double(int(v)) == v;
        };
        std::vector<std::pair<uint64_t, int>> byPixel;
        byPixel.reserve(size_t(std::max(m.PathEndMoveCount, 0)));
        for (int i = 1; i <= m.PathEndMoveCount; ++i) {
            const PathEndMove& e = m.PathEndMoveTable[i];
            if (onPixel(e.fromX) && onPixel(e.fromY))
                byPixel.push_back({PathNodeIndex::PixelKey(int(e.fromX), int(e.fromY)), i});
        }
        std::sort(byPixel.begin(), byPixel.end());
        for (const PathNode& n : kept) {
            const uint64_t key = PathNodeIndex::PixelKey(n.x, n.y);
            // Move indices begin at 1, so searching with index 0 lands on the first move of the
            // pixel, and the loop then takes them in table order.
            auto it = std::lower_bound(byPixel.begin(), byPixel.end(), std::pair<uint64_t, int>{key, 0});
            for (; it != byPixel.end() && it->first == key && moves.size() < size_t(MoveTableCapacity); ++it)
                moves.push_back(m.PathEndMoveTable[it->second]);
        }
        t.PathNodeCount = static_cast<int>(kept.size());
        for (size_t i = 0; i < kept.size(); ++i)
            t.PathNodeTable[i + 1] = kept[i];
        t.CurrentPathNode = kept.empty() ? 0 : 1;
        m.PathEndMoveCount = static_cast<int>(moves.size());
        for (size_t i = 0; i < moves.size(); ++i)
            m.PathEndMoveTable[i + 1] = moves[i];
        // Both lookups refer to the table positions from before the compaction and are rebuilt on
        // next use.
        PathTracking.NodeIndexValid = false;
        InvalidatePathEndMoveIndex();
    }
    if (t.PathNodeCount >= PathNodeCapacity) {
        // The message appears once per run, as TrackPaths clears the flag at its start.
        if (!PathTracking.NodeTableFullReported) {
            PathTracking.NodeTableFullReported = true;
            (void)ShowMessage(kNodeTableFullText, kArrayErrorCaption);
        }
        return 0;
    }
    ++t.PathNodeCount;
    t.PathNodeTable[t.PathNodeCount] = {x, y, 1, -1};
    // A stale index is left alone, since the rebuild will include this node anyway.
    if (PathTracking.NodeIndexValid) Nodes.Add(x, y, t.PathNodeCount);
    return t.PathNodeCount;
}

void TrackPaths() {
    PathTracking.NodeTableFullReported = false;
    // Run empties the node table before its first lookup, so an empty index marked valid agrees
    // with it.
    Nodes.Clear();
    PathTracking.NodeIndexValid = true;
    Tracker tracker;
    tracker.Run();
}

int AppendPathStep(int x1, int y1, int x2, int y2) {
    PathTrackingState& t = PathTracking;
    // When the table is full the path is reduced and emitted in pieces, and the point where it
    // filled up remains a segment end. In Picture/Photo mode the table stays full, and further
    // steps are refused with -1.
    if (t.PathStepCount >= PathStepLimit) {
        // Only a caller that keeps a full table (Picture/Photo) gets here; nothing past it.
        if (VectorizationType.PicturePhoto) return -1;
        FinishTrackedPath(1, 1);
        t.PathStepCount = 0;
    }
    ++t.PathStepCount;
    PathStep& s = t.PathStepTable[t.PathStepCount];
    s = {0, x1, y1, x2, y2, RunLength(x2 - x1), RunLength(y2 - y1), 0};
    // The step that fills the table is stored and still answers -1, so that result does not mean
    // the step was lost.
    if (t.PathStepCount < PathStepLimit) return 0;
    if (!VectorizationType.PicturePhoto) {
        ShowProgressStep(2);
        ShowProgressStep(0);
        FinishTrackedPath(1, 1);
        t.PathStepCount = 0;
    }
    return -1;
}

int AppendRegionStep(double x1, double y1, double x2, double y2) {
    PathTrackingState& t = PathTracking;
    if (t.PathStepCount >= PathStepLimit) {
        if (VectorizationType.PicturePhoto) return -1;
        FinishTrackedPath(1, 1);
        t.PathStepCount = 0;
    }
    // Integer and region steps share PathStepCount, so a path has to stay with one kind of step
    // throughout.
    ++t.PathStepCount;
    PathStepRecord& s = t.RegionStepTable[t.PathStepCount];
    s = {};
    s.startX = x1;
    s.startY = y1;
    s.endX = x2;
    s.endY = y2;
    // The same inclusive signed run as RunLength, kept in floating point: a difference of 2.5
    // gives 3.5.
    s.spare1 = x2 - x1 >= 0 ? x2 - x1 + 1.0 : x2 - x1 - 1.0;
    s.spare2 = y2 - y1 >= 0 ? y2 - y1 + 1.0 : y2 - y1 - 1.0;
    if (t.PathStepCount < PathStepLimit) return 0;
    if (!VectorizationType.PicturePhoto) {
        ShowProgressStep(2);
        ShowProgressStep(0);
        FinishTrackedPath(1, 1);
        t.PathStepCount = 0;
    }
    return -1;
}

int JumpPathGap(int x, int y, int* direction, int previousDirection) {
    // Builds the ink rule anew for this one call. The tracker uses the other form with the table
    // it holds for its whole run.
    const PixelTestTable test;
    return JumpPathGap(x, y, direction, previousDirection, test);
}

int JumpPathGap(int x, int y, int* direction, int previousDirection, const PixelTestTable& test) {
    const int gap = VectorizationSettings.GapJumpDistance;
    if (gap <= 0) return 0;
    const Region view = tracking_detail::ClippedView();
    const Region region{view.left + 2, view.top + 2, view.right - 2, view.bottom - 2};
    uint8_t* bits = WorkingRaster.RasterBits;
    uint8_t* work = VectorizeBuffers.RasterWorkCopy;
    const uint8_t* workRead = work ? work : bits;
    if (bits == nullptr) return 0;
    // The colour is read before the end pixel is erased, for the comparison with the saved pixels
    // at the end. The erasure itself keeps the search from taking the end pixel for ink across the
    // gap.
    const int endIndex = view.Contains(x, y) ? GetRasterPixel(x, y, bits) : 0;
    if (view.Contains(x, y)) PutRasterPixel(x, y, tracking_detail::PaperIndex(), bits);

    const int entryDirection = Wrap(*direction);
    int best = gap;
    bool found = false;
    int foundX = 0, foundY = 0, foundDirection = 0;
    bool foundMoved = false;
    auto search = [&](int d) {
        int wx = x, wy = y;
        for (int j = 0; j < gap; ++j) {
            const int nx = wx + NeighbourOffsets[d][0];
            const int ny = wy + NeighbourOffsets[d][1];
            if (!region.Contains(nx, ny)) return;
            const int prevX = wx, prevY = wy;
            wx = nx;
            wy = ny;
            int flags[kDirectionCount];
            const int count = tracking_detail::NeighbourInk(view, wx, wy, bits, test, flags);
            // No ink around means the gap goes on, and more than one neighbour means no clean line
            // end lies here. With the end at x 10, ink from x 14 and a gap of 5, the walk to the
            // right stops at x 13 with j = 2.
            if (count == 0) continue;
            if (count > 1) return;
            // A second search direction wins only with a shorter gap than the first one found.
            if (j >= best) return;
            const int back = DirectionTo(wx, wy, prevX, prevY);
            if (back >= 0) flags[back] = 1;
            int qx = wx, qy = wy;
            bool moved = false;
            // If the way in and the way on are diagonals on either side of a straight neighbour,
            // the bridge goes through that neighbour, which flattens the kink.
            for (int d0 = 0; d0 <= 6; d0 += 2)
                if (flags[d0] && flags[Wrap(d0 + 2)]) {
                    qx = wx + NeighbourOffsets[d0 + 1][0];
                    qy = wy + NeighbourOffsets[d0 + 1][1];
                    moved = true;
                    break;
                }
            int onward = -1;
            for (int e = 0; e < 8 && onward < 0; ++e)
                if (flags[e] && e != back) onward = e;
            if (onward < 0) return;
            const int ox = qx + NeighbourOffsets[onward][0];
            const int oy = qy + NeighbourOffsets[onward][1];
            int onwardInk[kDirectionCount];
            // The ink reached must look like a line end, with at most one neighbour. The work copy
            // is asked because RasterBits has lost the pixels tracked so far, and the middle of a
            // half-erased line would pass for an end.
            if (tracking_detail::NeighbourInk(view, ox, oy, workRead, test, onwardInk) <= 1) {
                found = true;
                foundX = qx;
                foundY = qy;
                foundDirection = d;
                foundMoved = moved;
                best = j;
            }
            return;
        }
    };
    search(entryDirection);
    if (previousDirection != *direction && previousDirection >= 0 && previousDirection < kDirectionCount)
        search(previousDirection);

    if (found) {
        int fill = DrawColourFilter.DrawColorIndex;
        if (fill == TrueColorIndex) PixelAccess.DrawColor24 = DrawColourFilter.DrawColorCustom;
        if (fill < 0) fill = 0;
        // In the example above this fills x 11, 12 and 13. Both rasters are painted, so the
        // tracker can walk across and later refinement sees the same line. The last pixel uses the
        // shifted position if there is one.
        for (int j = 0; j <= best; ++j) {
            int fx = x + (j + 1) * NeighbourOffsets[foundDirection][0];
            int fy = y + (j + 1) * NeighbourOffsets[foundDirection][1];
            if (j == best) {
                fx = foundX;
                fy = foundY;
            }
            if (!view.Contains(fx, fy)) continue;
            if (work) PutRasterPixel(fx, fy, fill, work);
            PutRasterPixel(fx, fy, fill, bits);
        }
        *direction = foundDirection;
        // For a bridge of a single shifted pixel the tracker's next step leads straight to it, so
        // the direction is taken from the end pixel to that position.
        if (best == 0 && foundMoved) {
            const int d = DirectionTo(x, y, foundX, foundY);
            if (d >= 0) *direction = d;
        }
        return 1;
    }

    if (VectorizeBuffers.ColourSelectOn == 1 && VectorizeBuffers.lpEditDib != nullptr) {
        const int savedActive = PixelAccess.ActiveColorIndex;
        // The active colour is switched off while the saved pixels are tested and put back
        // afterwards, so the shared setting is unchanged for the tracker.
        PixelAccess.ActiveColorIndex = -1;
        const uint8_t* saved = VectorizeBuffers.lpEditDib;
        // No gap was bridged, so the path gets one last step onto a neighbouring ink pixel of
        // another colour, which makes the line reach the adjoining area. Straight on is tried
        // first, then one and two eighths to either side, and only the first hit is used. The
        // answer stays 0, so the path still ends.
        for (int turn : {0, 1, -1, 2, -2}) {
            const int d = Wrap(entryDirection + turn);
            const int nx = x + NeighbourOffsets[d][0];
            const int ny = y + NeighbourOffsets[d][1];
            if (!InkIn(view, nx, ny, saved)) continue;
            if (GetRasterPixel(nx, ny, saved) == endIndex) continue;
            (void)AppendPathStep(x, y, nx, ny);
            break;
        }
        PixelAccess.ActiveColorIndex = savedActive;
    }
    return 0;
}
