/*
 * Shows a skin loaded from a definition file as a frameless window's face, and turns mouse and
 * keyboard input on it into MouseDown, MouseUp, MouseIn, MouseOut and Click signals and window
 * actions. SkinFile loads the definition and rebuild makes one SkinElement per element definition,
 * plus a root element for the background and a null element for unknown names. mapRect moves or
 * stretches each design rectangle by its anchors to fit the current size. paintEvent draws the
 * root and then the elements in definition order, and elementAt hit-tests in reverse order. Press,
 * hover, focus, move and resize state lives in the form. A signal handler may delete the form or
 * rebuild it, so wherever work follows a signal, the code first checks a QPointer and generation_.
 */
#include "platform/skin/skin_form.h"

#include "platform/skin/layout_text.h"
#include "platform/skin/skin_picture.h"
#include "platform/skin/skin_report.h"

#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QWindow>
#include <algorithm>

namespace {

// Width of the band along the window's border that resizes a resizable skin.
constexpr int kResizeBand = 5;
// Width of the keyboard's focus mark, drawn inside the element's edge.
constexpr int kFocusMarkWidth = 2;

// Enter and Space press the marked element (a modifier makes them something else).
bool IsPressKey(const QKeyEvent& e)
{
    // Shift does not stop a press; only Control, Alt and Meta do.
    const int key = e.key();
    return (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)
           && !(e.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// These codes are the button values sent with MouseDown and MouseUp. Any other button gives 0,
// which press ignores, so that button can neither start nor end a press.
int buttonCode(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

// The client area swallows the mouse, so that pointing at the video never
// moves the window or reaches the skin's handlers.
class ClientArea : public QWidget {
public:
    // Black shows wherever nothing draws over the client area.
    explicit ClientArea(QWidget* parent) : QWidget(parent)
    {
        setAutoFillBackground(true);
        QPalette pal = palette();
        pal.setColor(QPalette::Window, Qt::black);
        setPalette(pal);
    }

protected:
    // An accepted mouse event does not propagate to the parent SkinForm, so it can start no press,
    // move or hover there.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }
    void mouseReleaseEvent(QMouseEvent* e) override { e->accept(); }
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
};

// Draws the source part of a picture into dst; when the sizes differ and a
// slice is given, the borders keep their size and only the middle stretches.
void drawSliced(QPainter& p, const QPixmap& pm, const QRect& src, const QRect& dst, QMargins slice)
{
    // Rectangles arrive in design pixels, and the pixmap is in device pixels. px scales the
    // source: at ratio 2, the source (10,0,20,20) becomes (20,0,40,40).
    const qreal scale = pm.devicePixelRatio();
    auto px = [scale](qreal x, qreal y, qreal w, qreal h) {
        return QRectF(x * scale, y * scale, w * scale, h * scale);
    };
    // Without a slice, or at equal sizes, one draw scales the whole source into dst.
    if (slice.isNull() || src.size() == dst.size()) {
        p.drawPixmap(QRectF(dst), pm, px(src.x(), src.y(), src.width(), src.height()));
        return;
    }
    // When two borders need more room than there is, they share it in proportion. For example,
    // l=10, r=30 and room 20 give total 40, so a = 10*20/40 = 5 and b = 15.
    auto fit = [](int& a, int& b, int room) {
        if (a + b > room) {
            const int total = a + b;
            a = total > 0 ? a * room / total : 0;
            b = room - a;
        }
    };
    int l = slice.left(), r = slice.right(), t = slice.top(), b = slice.bottom();
    // The room is the smaller of the two sizes, so the borders fit in both the source and the
    // destination.
    fit(l, r, std::min(src.width(), dst.width()));
    fit(t, b, std::min(src.height(), dst.height()));
    // These are the grid lines of the 3x3 pieces: the corner pieces keep their size, the edge
    // pieces stretch along one axis and the middle stretches along both.
    const int sx[4] = {src.x(), src.x() + l, src.x() + src.width() - r, src.x() + src.width()};
    const int sy[4] = {src.y(), src.y() + t, src.y() + src.height() - b, src.y() + src.height()};
    const int dx[4] = {dst.x(), dst.x() + l, dst.x() + dst.width() - r, dst.x() + dst.width()};
    const int dy[4] = {dst.y(), dst.y() + t, dst.y() + dst.height() - b, dst.y() + dst.height()};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int sw = sx[i + 1] - sx[i], sh = sy[j + 1] - sy[j];
            const int dw = dx[i + 1] - dx[i], dh = dy[j + 1] - dy[j];
            // A piece can be empty, for example the middle column when the borders take all the
            // room. Such pieces are skipped.
            if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
                continue;
            p.drawPixmap(QRectF(dx[i], dy[j], dw, dh), pm, px(sx[i], sy[j], sw, sh));
        }
    }
}

}  // namespace

// ---------------------------------------------------------------- SkinElement

SkinElement::SkinElement(SkinForm* form, const SkinElementDef* def, const QFont& font)
    : form_(form), def_(def), text_(def->text), alpha_(def->visible ? 0 : 255),
      toolTip_(def->toolTip), styleFlags_(def->styleFlags), font_(def->font.value_or(font))
{
}

// Without a form this is the null element, and it returns itself, so a lookup made through it
// stays on the null element.
SkinElement& SkinElement::GetElement(const QString& name)
{
    return form_ ? form_->GetElement(name) : *this;
}

// A positive layout value replaces the width and keeps the left edge. A value of 0 keeps the
// anchored design width.
QRect SkinElement::rect() const
{
    if (!form_)
        return {};
    QRect r = form_->mapRect(def_->rect, def_->anchors);
    if (layoutValue_ > 0)
        r.setWidth(layoutValue_);
    return r;
}

// Both the old and the new place are repainted, so an element that shrinks or moves leaves nothing
// behind.
void SkinElement::changed(const QRect& before)
{
    // Only the element's own place: a repaint of the whole form would repaint the video too.
    if (form_)
        form_->update(before.united(rect()));
}

// As in every setter here, a null form (the null element) changes nothing, and an equal value
// causes no repaint.
void SkinElement::setText(const QString& text)
{
    if (!form_ || text == text_)
        return;
    text_ = text;
    changed();
}

void SkinElement::setStatePicture(const QString& state)
{
    if (!form_ || state == state_)
        return;
    state_ = state;
    changed();
}

// Blank text clears the image rectangle, and drawElement then takes the element's design size from
// the look's base.
void SkinElement::setImageRect(const QString& rect)
{
    if (!form_)
        return;
    const std::optional<QRect> r = rect.trimmed().isEmpty() ? std::nullopt : ParseRectValue(rect);
    if (r == imageRect_)
        return;
    imageRect_ = r;
    changed();
}

// alpha_ is transparency: 0 is opaque and 255 is invisible, and drawElement skips elements at 255.
// The constructor gives visible elements 0 and the others 255.
void SkinElement::setAlpha(int alpha)
{
    alpha = std::clamp(alpha, 0, 255);
    if (!form_ || alpha == alpha_)
        return;
    alpha_ = alpha;
    changed();
}

void SkinElement::setToolTip(const QString& tip)
{
    if (form_)
        toolTip_ = tip;
}

// A negative value becomes 0, which returns the element to its design width. The old rectangle is
// taken first so that a wider old area gets repainted too.
void SkinElement::setLayoutValue(int pixels)
{
    pixels = std::max(0, pixels);
    if (!form_ || pixels == layoutValue_)
        return;
    const QRect before = rect();
    layoutValue_ = pixels;
    changed(before);
}

void SkinElement::setStyleFlags(int flags)
{
    if (!form_ || flags == styleFlags_)
        return;
    styleFlags_ = flags;
    changed();
}

// No equality check here: each call repaints the element.
void SkinElement::setFont(const QFont& font)
{
    if (!form_)
        return;
    font_ = font;
    changed();
}

// ------------------------------------------------------------------- SkinForm

SkinForm::SkinForm(QWidget* host) : QWidget(host)
{
    // The tooltip palette is application-wide, so it is set only by the first form made in the
    // process.
    static bool tipsStyled = false;
    if (!tipsStyled) {
        // Tips in the colours of the dark skins.
        tipsStyled = true;
        QPalette tips = QToolTip::palette();
        tips.setColor(QPalette::ToolTipBase, QColor(0x1f, 0x25, 0x2d));
        tips.setColor(QPalette::ToolTipText, QColor(0xe6, 0xeb, 0xf0));
        QToolTip::setPalette(tips);
    }
    // The null element has no form and an empty name. GetElement hands it out for names the skin
    // lacks, so callers can use it without a null check.
    nullDef_.name = QString();
    null_.reset(new SkinElement(nullptr, &nullDef_, QFont()));
    // The form covers the host, and it follows the host's resizes through eventFilter.
    if (host) {
        host->setWindowFlag(Qt::FramelessWindowHint, true);
        // A skinned window's buttons explain themselves also while another window has the focus.
        host->setAttribute(Qt::WA_AlwaysShowToolTips, true);
        host->installEventFilter(this);
        setGeometry(host->rect());
    }
    // Tracking gives move events with no button held, which drive hover and the cursor. Hover
    // events stay off, so hovering repaints nothing by itself.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover, false);
    client_ = new ClientArea(this);
    layoutClient();
}

SkinForm::~SkinForm() = default;

// If loading fails, the definition becomes empty and loaded_ becomes false. rebuild then makes no
// elements, and the form paints only the background colour. Each warning of a skin that did load
// is reported once, with its path.
bool SkinForm::SkinFile(const QString& path)
{
    path_ = path;
    QString error;
    auto def = LoadSkinDefinition(path, &error);
    if (!def) {
        error_ = error;
        SkinReport(QStringLiteral("skin not loaded: %1").arg(error));
        def_ = SkinDefinition();
        loaded_ = false;
    } else {
        error_.clear();
        def_ = std::move(*def);
        loaded_ = true;
        for (const QString& w : def_.warnings)
            SkinReport(QStringLiteral("%1: %2").arg(path, w));
    }
    rebuild();
    return loaded_;
}

// Raising generation_ tells code that emitted a signal that its handlers rebuilt the form. Every
// pointer into elements_ is cleared before the elements go.
void SkinForm::rebuild()
{
    ++generation_;
    hovered_ = nullptr;
    pressed_ = nullptr;
    pressKey_ = 0;
    focused_ = nullptr;
    moving_ = false;
    resizing_ = {};
    // Clearing reported_ lets problems of the new skin be reported again.
    reported_.clear();
    elements_.clear();
    root_.reset();
    if (loaded_) {
        // The root element covers the whole design size and is anchored to all edges, so it
        // stretches with the window, and its Move action lets the background drag the window. The
        // elements keep pointers to rootDef_ and to entries of def_.elements, so both must stay
        // unchanged until the next rebuild replaces the elements.
        rootDef_ = SkinElementDef();
        rootDef_.name = def_.name;
        rootDef_.rect = QRect(QPoint(0, 0), def_.size);
        rootDef_.anchors = Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge | Qt::BottomEdge;
        rootDef_.picture = def_.background;
        rootDef_.slice = def_.backgroundSlice;
        rootDef_.action = SkinAction::Move;
        root_.reset(new SkinElement(this, &rootDef_, def_.font));
        elements_.reserve(def_.elements.size());
        for (const SkinElementDef& d : def_.elements)
            elements_.emplace_back(new SkinElement(this, &d, def_.font));
        // A resizable skin sets the window's minimum size, which the manual resize also respects.
        if (def_.resizable && window())
            window()->setMinimumSize(def_.minSize);
    }
    // Tab stops here only where the skin has something a key can press.
    const bool buttons = std::ranges::any_of(def_.elements, [](const SkinElementDef& d) {
        return (d.styleFlags & kStyleInteractive) != 0;
    });
    // When no skin is loaded, def_ is empty, so there are no buttons and no tab stop.
    setFocusPolicy(loaded_ && buttons ? Qt::TabFocus : Qt::NoFocus);
    layoutClient();
    unsetCursor();
    update();
}

// This is a linear search. With duplicate names, the first element in definition order wins.
SkinElement* SkinForm::findElement(const QString& name) const
{
    for (const auto& el : elements_)
        if (el->Name() == name)
            return el.get();
    return nullptr;
}

// A missing name is reported once per name until the next rebuild, and the caller gets the null
// element, whose setters do nothing.
SkinElement& SkinForm::GetElement(const QString& name)
{
    if (SkinElement* el = findElement(name))
        return *el;
    if (!reported_.contains(name)) {
        reported_.insert(name);
        SkinReport(QStringLiteral("%1: no element named \"%2\"")
                       .arg(path_.isEmpty() ? QStringLiteral("(no skin)") : path_, name));
    }
    return *null_;
}

QSize SkinForm::currentSize() const
{
    // A hidden window gets its resize event only when shown; its size is right at once.
    return parentWidget() ? parentWidget()->size() : size();
}

// Anchors on both sides stretch the rectangle by the size change, and an anchor on the far side
// only moves it. For example, with a design width of 400 and a current width of 500 (dw=100), an
// element at x=350 anchored right moves to 450, one anchored left and right grows by 100, and one
// anchored left only stays. The width never goes below 0. Without a valid design size, the
// rectangle is returned unchanged.
QRect SkinForm::mapRect(const QRect& design, Qt::Edges anchors) const
{
    if (!def_.size.isValid())
        return design;
    const QSize now = currentSize();
    const int dw = now.width() - def_.size.width();
    const int dh = now.height() - def_.size.height();
    QRect r = design;
    if ((anchors & Qt::LeftEdge) && (anchors & Qt::RightEdge))
        r.setWidth(std::max(0, r.width() + dw));
    else if (anchors & Qt::RightEdge)
        r.moveLeft(r.x() + dw);
    if ((anchors & Qt::TopEdge) && (anchors & Qt::BottomEdge))
        r.setHeight(std::max(0, r.height() + dh));
    else if (anchors & Qt::BottomEdge)
        r.moveTop(r.y() + dh);
    return r;
}

// With no skin the client takes the whole form. A skin without a client rectangle gives an empty
// one, and layoutClient then hides the client area.
QRect SkinForm::clientRect() const
{
    if (!loaded_)
        return QRect(QPoint(0, 0), currentSize());
    if (!def_.client)
        return {};
    return mapRect(*def_.client, Qt::LeftEdge | Qt::RightEdge | Qt::TopEdge | Qt::BottomEdge);
}

void SkinForm::layoutClient()
{
    const QRect r = clientRect();
    client_->setGeometry(r);
    client_->setVisible(!r.isEmpty());
}

// The walk is in reverse paint order, so the element drawn last, on top, wins. The root is not in
// elements_, so nullptr means the background.
SkinElement* SkinForm::elementAt(const QPoint& pos) const
{
    for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
        const SkinElement& el = **it;
        if (el.isShown() && el.def_->mouse && el.rect().contains(pos))
            return it->get();
    }
    return nullptr;
}

bool SkinForm::startsMove(const SkinElement* el) const
{
    return el == root_.get() || el->def_->action == SkinAction::Move;
}

// ------------------------------------------------------------------- painting

void SkinForm::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The background colour is always painted, even without a skin.
    p.fillRect(rect(), def_.bgColor);
    if (!loaded_)
        return;
    p.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing
                     | QPainter::TextAntialiasing);
    drawElement(p, *root_, rect(), def_.backgroundSlice);
    for (const auto& el : elements_)
        if (el->isShown())
            drawElement(p, *el, el->rect(), el->def_->slice);
    if (focused_ && focused_->isShown()) {
        // Insetting by half the pen width keeps the whole mark inside the element's edge.
        const qreal inset = kFocusMarkWidth / 2.0;
        p.setOpacity(1.0);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgb(kSkinFocusColour), kFocusMarkWidth, Qt::SolidLine,
                      Qt::SquareCap, Qt::MiterJoin));
        p.drawRect(QRectF(focused_->rect()).adjusted(inset, inset, -inset, -inset));
    }
}

void SkinForm::drawElement(QPainter& p, const SkinElement& el, const QRect& dst,
                           const QMargins& slice)
{
    // Empty or fully transparent elements cost nothing. The clip keeps slices and text inside dst.
    if (dst.isEmpty() || el.alpha_ >= 255)
        return;
    p.save();
    p.setOpacity(1.0 - el.alpha_ / 255.0);
    p.setClipRect(dst);
    std::optional<StateLook> look = ParseStateString(el.picture());
    if (!look) {
        // The newline prefix keeps state keys apart from element names in the same reported_ set.
        // Each bad state string is reported once.
        const QString key = QStringLiteral("state\n") + el.picture();
        if (!reported_.contains(key)) {
            reported_.insert(key);
            SkinReport(QStringLiteral("%1: element \"%2\": state not understood: %3")
                           .arg(path_, el.Name(), el.picture()));
        }
    } else {
        if (look->fill)
            p.fillRect(dst, *look->fill);
        if (!look->file.isEmpty()) {
            const QPixmap pm = SkinPictures::load(def_.folder, look->file, devicePixelRatioF());
            if (!pm.isNull()) {
                // By default the picture holds the element at its design place. The look's offset
                // or the image rectangle shifts the source: design (40,10,20,20) with image
                // rectangle (20,0,20,20) reads (60,10,20,20).
                const QRect design = el.def_->rect;
                const QPoint base = look->offset ? *look->offset : design.topLeft();
                const QRect src =
                    el.imageRect_ ? QRect(base + el.imageRect_->topLeft(), el.imageRect_->size())
                                  : QRect(base, design.size());
                drawSliced(p, pm, src, dst, slice);
            }
        }
    }
    if (!el.text_.isEmpty())
        drawText(p, el, dst);
    p.restore();
}

void SkinForm::drawText(QPainter& p, const SkinElement& el, const QRect& dst)
{
    const SkinElementDef& d = *el.def_;
    // Padding narrows the text only horizontally.
    const QRect area = dst.adjusted(d.padding, 0, -d.padding, 0);
    if (area.width() <= 0)
        return;
    p.setFont(el.font_);
    const QFontMetrics fm(el.font_);
    QString text = el.text_;
    if (d.elide != Qt::ElideNone)
        text = fm.elidedText(text, d.elide, d.badge ? area.width() - fm.height() : area.width());
    p.setPen(d.color.value_or(def_.color));
    if (!d.badge) {
        p.drawText(area, int(d.align) | Qt::TextSingleLine, text);
        return;
    }
    // The badge is a pill: its height is the font height plus 2 and its width is the text plus
    // that height. With a font height of 14 in a 20-high area, bh=16, and 30 pixels of text give
    // bw=46. The radius of bh/2 rounds the ends fully.
    const int bh = std::min(area.height(), fm.height() + 2);
    const int bw = std::min(area.width(), fm.horizontalAdvance(text) + bh);
    int x = area.x();
    if (d.align & Qt::AlignRight)
        x = area.x() + area.width() - bw;
    else if (d.align & Qt::AlignHCenter)
        x = area.x() + (area.width() - bw) / 2;
    // Horizontal alignment comes from the element, while the badge is always centred vertically.
    const QRect badge(x, area.y() + (area.height() - bh) / 2, bw, bh);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(*d.badge);
    p.drawRoundedRect(QRectF(badge), bh / 2.0, bh / 2.0);
    p.restore();
    p.drawText(badge, Qt::AlignCenter | Qt::TextSingleLine, text);
}

// -------------------------------------------------------------- mouse events

void SkinForm::setHovered(SkinElement* el)
{
    // hovered_ changes before the signals, so handlers see the new state. If the MouseOut handler
    // deleted or rebuilt the form, or moved hover elsewhere, MouseIn is not sent.
    if (el == hovered_)
        return;
    SkinElement* old = hovered_;
    hovered_ = el;
    const QPointer<SkinForm> self(this);
    const quint64 gen = generation_;
    if (old) {
        emit MouseOut(old);
        if (!self || gen != generation_)
            return;
    }
    if (el && hovered_ == el)
        emit MouseIn(el);
}

// Ends any drag or resize and releases a pending press with MouseUp but no Click. A key press
// reports the element's centre, where it began, and a mouse press reports the last pointer
// position.
void SkinForm::cancelPress()
{
    moving_ = false;
    resizing_ = {};
    const QPointer<SkinForm> self(this);
    const quint64 gen = generation_;
    if (pressed_) {
        SkinElement* el = pressed_;
        const int button = pressButton_;
        const QPoint at = pressKey_ ? pressPos_ : lastPos_;  // a key presses the middle
        pressed_ = nullptr;
        pressKey_ = 0;
        emit MouseUp(el, button, at.x(), at.y());
        if (!self || gen != generation_)
            return;
    }
    setHovered(nullptr);
}

// The resize band is 5 pixels along each edge, and corners combine two edges. At width 300, x=296
// is on the right edge (296 >= 295). The band is off for a skin that is not resizable, and for a
// maximized window.
Qt::Edges SkinForm::edgesAt(const QPoint& pos) const
{
    Qt::Edges edges;
    if (!loaded_ || !def_.resizable || !window() || window()->isMaximized())
        return edges;
    if (pos.x() < kResizeBand)
        edges |= Qt::LeftEdge;
    const QSize now = currentSize();
    if (pos.x() >= now.width() - kResizeBand)
        edges |= Qt::RightEdge;
    if (pos.y() < kResizeBand)
        edges |= Qt::TopEdge;
    if (pos.y() >= now.height() - kResizeBand)
        edges |= Qt::BottomEdge;
    return edges;
}

void SkinForm::updateCursor(const QPoint& pos)
{
    const Qt::Edges e = edgesAt(pos);
    // Opposite corners share a diagonal cursor.
    if (e == (Qt::LeftEdge | Qt::TopEdge) || e == (Qt::RightEdge | Qt::BottomEdge))
        setCursor(Qt::SizeFDiagCursor);
    else if (e == (Qt::RightEdge | Qt::TopEdge) || e == (Qt::LeftEdge | Qt::BottomEdge))
        setCursor(Qt::SizeBDiagCursor);
    else if (e & (Qt::LeftEdge | Qt::RightEdge))
        setCursor(Qt::SizeHorCursor);
    else if (e & (Qt::TopEdge | Qt::BottomEdge))
        setCursor(Qt::SizeVerCursor);
    else if (const SkinElement* el = elementAt(pos); el && canFocus(*el))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void SkinForm::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    lastPos_ = pos;
    // This is the manual move, used when the system move is unavailable. moveOffset_ keeps the
    // grabbed point under the pointer.
    if (moving_) {
        window()->move((e->globalPosition() - moveOffset_).toPoint());
        return;
    }
    if (resizing_) {
        // Each dragged edge follows the pointer from the start geometry but stops at the minimum
        // size. With left 100, right 499 and a minimum width of 200, a drag of +300 on the left
        // edge gives min(400, 300) = 300, so the width is 200.
        const QPoint d = (e->globalPosition() - resizeGrab_).toPoint();
        QRect g = resizeStart_;
        const QSize min = window()->minimumSize();
        if (resizing_ & Qt::LeftEdge)
            g.setLeft(std::min(g.left() + d.x(), g.right() - min.width() + 1));
        if (resizing_ & Qt::RightEdge)
            g.setRight(std::max(g.right() + d.x(), g.left() + min.width() - 1));
        if (resizing_ & Qt::TopEdge)
            g.setTop(std::min(g.top() + d.y(), g.bottom() - min.height() + 1));
        if (resizing_ & Qt::BottomEdge)
            g.setBottom(std::max(g.bottom() + d.y(), g.top() + min.height() - 1));
        window()->setGeometry(g);
        return;
    }
    if (!loaded_)
        return;
    if (pressed_) {
        if (pressKey_)
            return;  // a key holds the press: the pointer waits for its end
        // A left press on the background or on a Move element becomes a window move once the
        // pointer passes the drag distance, unless the window is maximized.
        if (pressButton_ == 1 && startsMove(pressed_) && !window()->isMaximized()
            && (pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            beginMove(e->globalPosition());
            return;
        }
        SkinElement* under = elementAt(pos);
        // For the root, inside means over no element. For an element, inside means over that
        // element. Crossing its edge sends MouseIn or MouseOut for non-root presses only, and
        // hover is not recomputed until the press ends.
        const bool inside = pressed_ == root_.get() ? under == nullptr : under == pressed_;
        if (inside != pressedInside_) {
            pressedInside_ = inside;
            if (pressed_ != root_.get()) {
                SkinElement* el = pressed_;
                hovered_ = inside ? el : nullptr;
                if (inside)
                    emit MouseIn(el);
                else
                    emit MouseOut(el);
            }
        }
        return;
    }
    // With nothing held, the cursor and hover follow the pointer.
    updateCursor(pos);
    setHovered(elementAt(pos));
}

// Normal presses and double-clicks both end here. No press starts while another press, a move or a
// resize is in progress.
void SkinForm::press(QMouseEvent* e)
{
    const QPoint pos = e->position().toPoint();
    lastPos_ = pos;
    if (!loaded_ || pressed_ || moving_ || resizing_)
        return;
    const int button = buttonCode(e->button());
    if (!button)
        return;
    setFocused(nullptr);  // the pointer takes over from the keyboard
    if (button == 1) {
        // A left press in the resize band resizes the window: through the system if it can,
        // otherwise by hand in mouseMoveEvent.
        if (const Qt::Edges edges = edgesAt(pos)) {
            QWindow* w = window()->windowHandle();
            if (w && w->startSystemResize(edges))
                return;
            resizing_ = edges;
            resizeStart_ = window()->geometry();
            resizeGrab_ = e->globalPosition();
            return;
        }
    }
    const QPointer<SkinForm> self(this);
    const quint64 gen = generation_;
    SkinElement* el = elementAt(pos);
    setHovered(el);
    // setHovered's handlers may delete or rebuild the form, or start a key press through pressKey.
    // Any of these cancels this press.
    if (!self || gen != generation_ || pressed_)
        return;
    // A press on no element presses the root.
    pressed_ = el ? el : root_.get();
    pressButton_ = button;
    pressedInside_ = true;
    pressPos_ = pos;
    emit MouseDown(pressed_, button, pos.x(), pos.y());
}

void SkinForm::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    press(e);
}

void SkinForm::mouseDoubleClickEvent(QMouseEvent* e)
{
    e->accept();
    const QPoint pos = e->position().toPoint();
    SkinElement* el = elementAt(pos);
    // A left double-click on the background or on a Move element of a resizable skin, outside the
    // resize band, toggles maximize instead of pressing. Any other double-click counts as a second
    // press.
    if (e->button() == Qt::LeftButton && loaded_ && def_.resizable && !pressed_
        && (!el || el->def_->action == SkinAction::Move) && !edgesAt(pos)) {
        runAction(SkinAction::Maximize);
        return;
    }
    press(e);
}

// The press ends with MouseUp and no Click before the window moves. If the handler deletes or
// rebuilds the form, the move does not start.
void SkinForm::beginMove(const QPointF& globalPos)
{
    SkinElement* el = pressed_;
    const int button = pressButton_;
    pressed_ = nullptr;
    const QPointer<SkinForm> self(this);
    const quint64 gen = generation_;
    // Dragging ends the press: the handlers see it released before the move.
    emit MouseUp(el, button, lastPos_.x(), lastPos_.y());
    if (!self || gen != generation_)
        return;
    QWindow* w = window()->windowHandle();
    if (w && w->startSystemMove())
        return;
    moving_ = true;
    moveOffset_ = globalPos - QPointF(window()->pos());
}

void SkinForm::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    const QPoint pos = e->position().toPoint();
    lastPos_ = pos;
    // The end of a move or resize re-reads hover from where the pointer now is.
    if (moving_ || resizing_) {
        moving_ = false;
        resizing_ = {};
        updateCursor(pos);
        setHovered(elementAt(pos));
        return;
    }
    const int button = buttonCode(e->button());
    // Only the button that started a mouse press ends it. A press held by a key ignores the mouse.
    if (!pressed_ || pressKey_ || button != pressButton_)
        return;
    SkinElement* el = pressed_;
    const bool inside = pressedInside_;
    pressed_ = nullptr;
    // Only a left release still inside the pressed element counts as a click.
    if (!endPress(el, button, button == 1 && inside, pos))
        return;
    updateCursor(pos);
    setHovered(elementAt(pos));
}

// Sends MouseUp, then Click, then the element's window action. Returns false when a handler
// deleted or rebuilt the form, and callers must then touch no member.
bool SkinForm::endPress(SkinElement* el, int button, bool click, QPoint pos)
{
    const QPointer<SkinForm> self(this);
    const quint64 gen = generation_;
    emit MouseUp(el, button, pos.x(), pos.y());
    if (!self || gen != generation_)
        return false;
    if (!click)
        return true;
    emit Click(el);
    if (!self || gen != generation_)
        return false;
    const SkinAction action = el->def_->action;
    // Move is a drag, not a click action, so a click on a Move element runs nothing.
    if (action != SkinAction::None && action != SkinAction::Move) {
        runAction(action);
        if (!self || gen != generation_)
            return false;
    }
    return true;
}

void SkinForm::runAction(SkinAction action)
{
    QWidget* w = window();
    switch (action) {
    case SkinAction::Minimize:
        w->showMinimized();
        break;
    case SkinAction::Maximize:
        // Maximize toggles between maximized and normal.
        if (w->isMaximized())
            w->showNormal();
        else
            w->showMaximized();
        break;
    case SkinAction::Close:
        w->close();
        break;
    default:
        break;
    }
}

void SkinForm::leaveEvent(QEvent*)
{
    // During a press, leaving the form counts as leaving the pressed element: it gets MouseOut,
    // but the press lasts until release. The root and key presses are left as they are.
    if (pressed_) {
        if (!pressKey_ && pressedInside_ && pressed_ != root_.get()) {
            pressedInside_ = false;
            hovered_ = nullptr;
            emit MouseOut(pressed_);
        }
        return;
    }
    if (!moving_ && !resizing_)
        setHovered(nullptr);
}

void SkinForm::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    // A hidden form releases any press, so no button stays held.
    cancelPress();
}

void SkinForm::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // Losing activation also releases a pending press.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        cancelPress();
}

// ------------------------------------------------------------------ keyboard

void SkinForm::setGreyedRule(std::function<bool(const SkinElement&)> greyed)
{
    greyed_ = std::move(greyed);
}

bool SkinForm::canFocus(const SkinElement& el) const
{
    // An element is focusable only when it is on this form, shown, takes the mouse, is
    // interactive, has a place, and is not greyed by the rule given through setGreyedRule.
    return el.form_ == this && el.isShown() && el.def_->mouse
           && (el.styleFlags() & kStyleInteractive) && !el.rect().isEmpty()
           && !(greyed_ && greyed_(el));
}

// The walk starts next to from, or at one end when from is null or not found, and moves in the
// given direction without wrapping. With 3 elements and from at index 2 going forward, it returns
// nullptr.
SkinElement* SkinForm::nextFocus(const SkinElement* from, bool forward) const
{
    const auto n = static_cast<std::ptrdiff_t>(elements_.size());
    std::ptrdiff_t i = forward ? -1 : n;
    for (std::ptrdiff_t k = 0; from && k < n; ++k)
        if (elements_[static_cast<size_t>(k)].get() == from)
            i = k;
    for (i += forward ? 1 : -1; i >= 0 && i < n; i += forward ? 1 : -1)
        if (canFocus(*elements_[static_cast<size_t>(i)]))
            return elements_[static_cast<size_t>(i)].get();
    return nullptr;
}

// Only the old and new marks are repainted.
void SkinForm::setFocused(SkinElement* el)
{
    if (el == focused_)
        return;
    if (focused_)
        update(focused_->rect());
    focused_ = el;
    if (focused_)
        update(focused_->rect());
}

bool SkinForm::focusNextPrevChild(bool next)
{
    QWidget* top = window();
    if (!loaded_ || !top || top->focusWidget() != this)
        return QWidget::focusNextPrevChild(next);  // Tab in a widget placed on the skin
    // While another focusable element remains in that direction, Tab stays within the skin.
    if (SkinElement* el = nextFocus(focused_, next)) {
        setFocused(el);
        return true;
    }
    // Past the last element the window's next widget takes the focus; when
    // there is none, the mark goes round.
    QWidget::focusNextPrevChild(next);
    if (top->focusWidget() == this)
        setFocused(nextFocus(nullptr, next));
    return true;
}

// Focus gained by Tab marks the first focusable element, and by Backtab the last one. Other
// reasons, such as a click, leave no mark.
void SkinForm::focusInEvent(QFocusEvent* e)
{
    // No QWidget::focusInEvent: it repaints the whole form, the video included.
    if (e->reason() == Qt::TabFocusReason)
        setFocused(nextFocus(nullptr, true));
    else if (e->reason() == Qt::BacktabFocusReason)
        setFocused(nextFocus(nullptr, false));
}

void SkinForm::focusOutEvent(QFocusEvent* e)
{
    // A key press whose release will go elsewhere ends now.
    if (pressKey_)
        cancelPress();
    // The mark stays while another window is active, and goes when another
    // widget of this window takes the focus.
    if (e->reason() != Qt::ActiveWindowFocusReason && e->reason() != Qt::PopupFocusReason)
        setFocused(nullptr);
}

// A key press acts as a left-button press at the element's centre. pressKey_ records the key that
// must end it, so key 0, which means no key, is refused. Returns false when no press started, for
// example while another press, a move or a resize is in progress.
bool SkinForm::pressKey(SkinElement* element, int key)
{
    if (!loaded_ || !element || element->form_ != this || pressed_ || moving_ || resizing_
        || key == 0 || !element->isShown() || !element->def_->mouse)
        return false;
    const QPoint pos = element->rect().center();
    pressed_ = element;
    pressButton_ = 1;
    pressedInside_ = true;
    pressPos_ = pos;
    pressKey_ = key;
    emit MouseDown(element, 1, pos.x(), pos.y());
    return true;
}

void SkinForm::releaseKey(int key)
{
    // Only the key that started the press ends it, and its release always counts as a click.
    if (!pressed_ || key == 0 || key != pressKey_)
        return;
    SkinElement* el = pressed_;
    pressed_ = nullptr;
    pressKey_ = 0;
    endPress(el, 1, true, pressPos_);
}

void SkinForm::keyPressEvent(QKeyEvent* e)
{
    if (!IsPressKey(*e) || !focused_) {
        QWidget::keyPressEvent(e);  // the window's own keys
        return;
    }
    e->accept();
    // Auto-repeats are accepted but ignored, so holding the key gives a single press and they do
    // not reach the window.
    if (!e->isAutoRepeat())
        pressKey(focused_, e->key());
}

void SkinForm::keyReleaseEvent(QKeyEvent* e)
{
    // Releases of other keys go to the window as usual.
    if (!pressKey_ || e->key() != pressKey_) {
        QWidget::keyReleaseEvent(e);
        return;
    }
    e->accept();
    if (!e->isAutoRepeat())
        releaseKey(e->key());
}

bool SkinForm::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::WindowBlocked:
        cancelPress();
        break;
    case QEvent::ToolTip: {
        const auto* help = static_cast<QHelpEvent*>(e);
        const SkinElement* el = elementAt(help->pos());
        // Passing the element's rectangle makes the tip go once the pointer leaves that element.
        // The event counts as handled either way.
        if (el && !el->toolTip().isEmpty())
            QToolTip::showText(help->globalPos(), el->toolTip(), this, el->rect());
        else
            QToolTip::hideText();
        return true;
    }
    default:
        break;
    }
    return QWidget::event(e);
}

bool SkinForm::eventFilter(QObject* watched, QEvent* e)
{
    // The form follows the host's size, so it always covers the host.
    if (watched == parent() && e->type() == QEvent::Resize)
        setGeometry(QRect(QPoint(0, 0), static_cast<QWidget*>(watched)->size()));
    return QWidget::eventFilter(watched, e);
}

void SkinForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Anchored elements and the client area move with the size, so the whole form is laid out and
    // repainted.
    layoutClient();
    update();
}
