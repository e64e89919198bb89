/*
 * Tests the pure geometry and text helpers behind the video windows, with no window or camera
 * involved. Rounding is half-to-even throughout, and the scaling, centring and combined-cell cases
 * rely on it to turn half pixels into whole ones. Placement is tracked in doubles and rounded only
 * when it becomes a widget rectangle, and panning clamps that placement so a larger picture always
 * covers the client area. Drag start and pointer shape depend on fit mode, the picture's size
 * against the client and the button; the remaining cases cover outer-frame sizing, colour value
 * text and 16-bit clamping.
 */
#include "views/video_placement.h"

#include "support/qt_printers.h"

#include <gtest/gtest.h>
#include <ostream>

// Prints sizes in failure messages; the trailing blank keeps two sizes streamed back to back, such
// as client then display, apart.
static std::ostream& operator<<(std::ostream& os, QSize s)
{
    return os << s.width() << 'x' << s.height() << ' ';
}
static std::ostream& operator<<(std::ostream& os, QSizeF s)
{
    return os << s.width() << 'x' << s.height() << ' ';
}

TEST(VideoPlacement, RoundsHalfToEven)
{
    // Ties go to the even neighbour: 1.5 and 2.5 both give 2, 602.5 gives 602 and 361.5 gives 362,
    // while 0.49 is below a tie and gives 0; negative ties behave the same way.
    const std::pair<double, long> cases[] = {{0.5, 0},   {1.5, 2},     {2.5, 2},     {-0.5, 0},
                                             {-1.5, -2}, {361.5, 362}, {602.5, 602}, {0.49, 0}};
    for (const auto& [v, expected] : cases)
        EXPECT_EQ(RoundHalfEven(v), expected) << v;
}

TEST(VideoPlacement, ZoomEntriesAreMatchedExactly)
{
    // Matching is exact and case-sensitive, so "id_x2" and "ID_X1" give nothing; fit-window maps
    // to factor 0, and an unlisted factor, an empty id or another menu id gives nothing.
    const std::pair<const char*, std::optional<double>> cases[] = {{"ID_FitWindow", 0.0},
                                                                   {"ID_x1", 1.0},
                                                                   {"ID_x1.5", 1.5},
                                                                   {"ID_x2", 2.0},
                                                                   {"ID_x2.5", 2.5},
                                                                   {"ID_x3", 3.0},
                                                                   {"ID_x3.5", 3.5},
                                                                   {"ID_x4", 4.0},
                                                                   {"id_x2", std::nullopt},
                                                                   {"ID_x5", std::nullopt},
                                                                   {"ID_X1", std::nullopt},
                                                                   {"", std::nullopt},
                                                                   {"ID_ZoomMenu", std::nullopt}};
    for (const auto& [id, factor] : cases)
        EXPECT_EQ(ZoomFactorOf(QLatin1String(id)), factor) << id;
}

TEST(VideoPlacement, ScalesWholeFactorsExactlyAndHalvesToEven)
{
    struct Case {
        int native;
        double f;
        int expected;
    };
    // Whole factors multiply exactly (241 x 3 = 723); half results round to even: 241 x 1.5 =
    // 361.5 gives 362, 243 x 1.5 = 364.5 gives 364, 3 x 2.5 = 7.5 gives 8, 1 x 2.5 = 2.5 gives 2.
    const Case cases[] = {{240, 1, 240},   {240, 2, 480},   {241, 3, 723},   {320, 4, 1280},
                          {241, 1.5, 362}, {243, 1.5, 364}, {241, 2.5, 602}, {241, 3.5, 844},
                          {1, 2.5, 2},     {3, 2.5, 8},     {0, 3.5, 0},     {0, 2, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ScaleBy(c.native, c.f), c.expected) << c.native << " x " << c.f;
}

TEST(VideoPlacement, CentresWithHalfPixelsKept)
{
    struct Case {
        QSize client, display;
        QRectF placed;
        QRect widget;
    };
    // The offset is (client - display) / 2 on each axis, so 320 - 483 gives -81.5, which the
    // widget rectangle rounds to -82 (even); 321 - 320 gives 0.5, which rounds to 0.
    const Case cases[] = {
        // larger: equal overhang on both sides
        {{320, 240}, {640, 480}, {-160, -120, 640, 480}, {-160, -120, 640, 480}},
        // smaller: equal border
        {{320, 240}, {160, 120}, {80, 60, 160, 120}, {80, 60, 160, 120}},
        // odd difference: the half pixel stays in the placement, the widget rounds to even
        {{320, 240}, {483, 362}, {-81.5, -61, 483, 362}, {-82, -61, 483, 362}},
        {{321, 241}, {320, 240}, {0.5, 0.5, 320, 240}, {0, 0, 320, 240}},
        {{320, 240}, {0, 0}, {160, 120, 0, 0}, {160, 120, 0, 0}},
    };
    for (const Case& c : cases) {
        const QRectF placed = CentredPicture(c.client, c.display);
        EXPECT_EQ(placed, c.placed) << c.client << c.display;
        EXPECT_EQ(PictureGeometry(placed), c.widget) << c.client << c.display;
    }
}

TEST(VideoPlacement, PanStepKeepsTheClientAreaCovered)
{
    struct Case {
        double pos, delta, size;
        int client;
        double expected;
    };
    // While the picture is larger than the client, the new position is clamped to [client - size,
    // 0]: -160 + 500 stops at 0 and -160 - 500 stops at 320 - 640 = -320; a picture no larger than
    // the client keeps its position whatever the step.
    const Case cases[] = {
        {-160, 50, 640, 320, -110},    // inside the range: moves by the step
        {-160, 500, 640, 320, 0},      // far right: the left edge stops at 0
        {-160, -500, 640, 320, -320},  // far left: the right edge stops at the client's
        {-160, 160, 640, 320, 0},      // exactly to the edge
        {-0.5, 0.25, 321, 320, -0.25},
        {80, 30, 160, 320, 80},  // not larger than the client: never moves
        {0, -10, 320, 320, 0},   // equal: never moves
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PanStep(c.pos, c.delta, c.size, c.client), c.expected)
            << c.pos << " + " << c.delta;
}

TEST(VideoPlacement, ADragPathNeverUncoversTheClientArea)
{
    // A 1000 x 700 picture in 320 x 240, dragged back and forth in big and small steps.
    const double w = 1000, h = 700;
    const int cx = 320, cy = 240;
    // Starts centred, left = (320 - 1000) / 2 = -340 and top = (240 - 700) / 2 = -230; each
    // vertical step is half the horizontal one in the opposite direction.
    double left = (cx - w) / 2, top = (cy - h) / 2;
    const double steps[] = {37, 400, -13.5, -900, 2000, -0.5, -5000, 12, 700};
    for (double d : steps) {
        left = PanStep(left, d, w, cx);
        top = PanStep(top, -d / 2, h, cy);
        EXPECT_LE(left, 0);
        EXPECT_GE(left + w, cx);
        EXPECT_LE(top, 0);
        EXPECT_GE(top + h, cy);
    }
}

TEST(VideoPlacement, DragAndPointerFollowFitModeSizeAndButton)
{
    struct Case {
        bool fit;
        QSizeF picture;
        int button;
        bool dragging;
        bool starts;
        PicturePointer pointer;
    };
    const QSize client(320, 240);
    // A drag starts only with fit off, button 1 and a picture larger than the client on at least
    // one axis; the pointer ignores the button, showing Hand over a draggable picture, SizeAll
    // while dragging and Default otherwise.
    const Case cases[] = {
        {false, {640, 480}, 1, false, true, PicturePointer::Hand},
        {false, {640, 480}, 1, true, true, PicturePointer::SizeAll},
        {false, {640, 240}, 1, false, true, PicturePointer::Hand},      // wider only
        {false, {320, 241}, 1, false, true, PicturePointer::Hand},      // taller only
        {false, {640, 480}, 2, false, false, PicturePointer::Hand},     // right button
        {false, {320, 240}, 1, false, false, PicturePointer::Default},  // equal: not larger
        {false, {160, 120}, 1, false, false, PicturePointer::Default},
        {true, {640, 480}, 1, true, false, PicturePointer::Default},  // fit on
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DragStarts(c.fit, c.picture, client, c.button), c.starts) << c.picture;
        EXPECT_EQ(PointerOver(c.fit, c.picture, client, c.dragging), c.pointer) << c.picture;
    }
}

TEST(VideoPlacement, CombinedCellsHalveTheClientAreaToEven)
{
    struct Case {
        QSize client;
        int w, h;
    };
    // Each cell is half the client rounded to even: 641 / 2 = 320.5 gives 320, 643 / 2 = 321.5
    // gives 322, 3 / 2 = 1.5 gives 2; the four cells tile a 2 x 2 grid from the top left.
    const Case cases[] = {{{640, 480}, 320, 240},
                          {{641, 481}, 320, 240},
                          {{643, 483}, 322, 242},
                          {{1, 3}, 0, 2},
                          {{0, 0}, 0, 0}};
    for (const Case& c : cases) {
        const auto cells = CombinedCells(c.client);
        EXPECT_EQ(cells[0], QRect(0, 0, c.w, c.h)) << c.client;
        EXPECT_EQ(cells[1], QRect(c.w, 0, c.w, c.h)) << c.client;
        EXPECT_EQ(cells[2], QRect(0, c.h, c.w, c.h)) << c.client;
        EXPECT_EQ(cells[3], QRect(c.w, c.h, c.w, c.h)) << c.client;
    }
}

TEST(ClientSizing, KeepsTheFrameAndGivesTheClientAreaItsSize)
{
    struct Case {
        QSize outer;
        QSize clientNow;
        int tpp;
        QSize expected;
    };
    // The outer size moves by (wanted client - current client) times the twips-per-pixel on each
    // axis: 480 - 320 = 160 gives 7500 - 15 x 160, and 692 - 320 = 372 at 1 gives 700 - 372 = 328.
    const Case cases[] = {
        {{4920, 4770}, {320, 240}, 15, {4920, 4770}},  // already right
        {{7500, 6000}, {480, 370}, 15, {7500 - 15 * 160, 6000 - 15 * 130}},
        {{3000, 2500}, {180, 120}, 15, {3000 + 15 * 140, 2500 + 15 * 120}},
        {{4000, 3800}, {300, 250}, 12, {4000 + 12 * 20, 3800 - 12 * 10}},
        {{328, 318}, {320, 240}, 1, {328, 318}},
        {{700, 500}, {692, 422}, 1, {328, 318}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClientSizingOuter(c.outer, c.clientNow, QSize(320, 240), c.tpp, c.tpp),
                  c.expected)
            << c.outer.width() << "x" << c.outer.height() << " tpp " << c.tpp;
}

TEST(VideoPlacement, ColourValuesShowWithALeadingBlank)
{
    // Non-negative values get one leading blank; a negative value shows only its sign.
    EXPECT_EQ(ColourValueText(64), QStringLiteral(" 64"));
    EXPECT_EQ(ColourValueText(0), QStringLiteral(" 0"));
    EXPECT_EQ(ColourValueText(128), QStringLiteral(" 128"));
    EXPECT_EQ(ColourValueText(-3), QStringLiteral("-3"));
}

TEST(VideoPlacement, ViewerSizesAreClampedTo16Bits)
{
    // Values are held to the range 0 to 32767.
    EXPECT_EQ(ClampTo16(314), 314);
    EXPECT_EQ(ClampTo16(40000), 32767);
    EXPECT_EQ(ClampTo16(-6), 0);
}
