// The records of vector editing: the tool pick points the shell hands over, the snap switches that
// have no menu home, the Move Grab Point drag state and the change tools' choices.
#pragma once

#include "core/geometry/geometry_types.h"
#include "core/vector_store/vector_extents.h"
#include "core/vector_store/vector_record.h"

#include <cstdint>
#include <vector>

inline constexpr int32_t kGrabMatchCapacity = 4096;

struct VectorEditStateRecord {
    // The tool pick points in image pixels: the first is the point every pick test compares with.
    PointD PickFrom;
    PointD PickTo;
    int IntersectionSnapOn = 1; // the corner snap of SnapToIntersection
    int GrabPointCollapsed = 0; // a moved line became degenerate during the drag
    int KeepArcMiddle = 1;      // a dragged arc end keeps the middle point found on the press
    // The polyline warning's "do not show" flag is ApplicationDefaults.PolyModifyWarningOff.
    int16_t CurrentLineType = kVectorLine; // Line to Alternative Line's new type
    int GrabOrtho = 0;                     // the ortho form of Move Grab Point is the armed tool

    // Move Grab Point: which call comes next, and what the press found.
    int GrabSearchPending = 0;
    int GrabReleaseCall = 0;
    int GrabInnerPointDragged = 0;
    int GrabSearchMade = 0; // a search call ran in this press; a release without one moves nothing
    std::vector<int> GrabbedPoint = std::vector<int>(kGrabMatchCapacity, -1);
    std::vector<int> MovesBothEnds = std::vector<int>(kGrabMatchCapacity, -1);
    std::vector<PointD> ArcMiddlePoint = std::vector<PointD>(kGrabMatchCapacity);
    PointD GrabSearchStart;
    int64_t GrabRememberedRecord = -1;
    int ArcMiddleDragged = 0;
    int GrabOrthoAligned = 0;
    int SelectedMatched = 0;
    int PolylineRecordsTaken = 0;
    int64_t FirstPolylinePosition = -1;
    int FirstPolylineGrabbed = -1;
    VectorRecord FirstPolylineRecord;
    int PolylineRunLength = 1;
    ExtentsBox GrabTouchedBox;
    PointD GrabLastFrom; // the from and to of the last search or drag call, for the release call
    PointD GrabLastTo;
    int32_t GrabLastCursorX = -1;
    int32_t GrabLastCursorY = -1;

    // Move Grab Point feedback: the pen last made from a record, and what the tool keeps between
    // the calls of one drag (the grab marker's client point, -1 none; whether the shell keeps the
    // ghosts on the screen after the release).
    struct GrabPenCacheRecord {
        int16_t red = -1, green = -1, blue = -1, index = -1;
        int16_t mark = -999;
        double width = 1.0;
        int32_t endCap = 0, join = 0;
        int dashCode = 0;
        int key = 1;
    } GrabPenCache;
    int32_t GrabPensMade = 0; // pens made from records since start-up, for the shared-pen check
    int32_t GrabMarkerX = -1;
    int32_t GrabMarkerY = -1;
    int GrabGhostsKept = 0;

    // The first record of the last entity an entity-pick mode acted on.
    VectorRecord LastPickedRecord;
    int PolylineWarningShown = 0;

    // Whole-drawing transforms: the turn in degrees (positive turns clockwise on the screen), the
    // factors of the scale pass and of its dialog.
    double RotationAngle = 0.0;
    double SelectionScaleFactors[2] = {1.0, 1.0};
    double UniformScaleFactor = 1.0; // above 0: one factor for both axes
    double VectorScaleX = 1.0;
    double VectorScaleY = 1.0;

    // Dash and arrow identification over a finished drawing.
    double DashLimit = 23.0;
    double DashGapLimit = 23.0;
    double DotLimit = 0.25;
    int DiscernDotLines = 0;
    double ArrowheadLengthLimit = 32.0;
    double ArrowAngleMin = 15.0;
    double ArrowAngleLimit = 95.0;
    double ArrowAngleTolerance = 5.0;

    // The Z value of Assign Z Coords.
    double ZValue = 0.0;

    // A held vector selection (the Select tool's Move, Paste, Rotate and Scale): the frame records
    // exist, and which transform the dragged lines make; the centre they turn and scale about.
    int VectorFrameOn = 0;
    int VectorMoveByCursor = 0;
    int VectorRotateByCursor = 0;
    int VectorScaleByCursor = 0;
    int VectorFloatIsMove = 0;    // the held selection came from Move, not Paste
    int VectorFloatByCommand = 0; // it was started by Ctrl+M or Ctrl+V
    int VectorMoveMode = 0;       // Ctrl+M is on for the vectors
    int VectorPasteActive = 0;    // Ctrl+V is on for the vectors
    PointD RotationCentre;
    double MoveAccumulators[4] = {0.0, 0.0, 0.0, 0.0}; // dx, dy of the last step, and their sums
    int VectorClipboardGroupMode = 0; // -2 after Cut, -3 after Copy, 0 when Copy found nothing
    int SelectionDragPending = 0;     // PickFrom and PickTo hold a dragged line for the step
    int64_t PastedFirstRecord = -1;   // the first record of the copies a paste placed, -1 none
    int VectorSelectAllOn = 0;        // 704 selected the whole drawing; the next 704 lets it go
};
extern VectorEditStateRecord VectorEdit;

// Puts every record of this folder back to its start values.
void ResetVectorEditState();
