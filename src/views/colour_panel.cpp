#include "views/colour_panel.h"

#include "platform/image_server/image_server.h"
#include "platform/skin/skin_form.h"
#include "platform/skin/skin_label.h"
#include "views/video_placement.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

const char* const ColourPanel::kLabelNames[6] = {"sklBrightness", "sklContrast", "sklHue",
                                                 "sklBriVal",     "sklCntVal",   "sklHueVal"};

namespace {
const char* const kBarNames[3] = {"hscrBrightness", "hscrContrast", "hscrHue"};
// Places of the bars when the skin gives none (136 x 14 pixels, stacked).
const QRect kDefaultBarRects[3] = {QRect(12, 20, 136, 14), QRect(12, 54, 136, 14),
                                   QRect(12, 88, 136, 14)};

// The bars' looks in the skins' dark colours; a focused bar's border takes
// the colour of the skin's focus mark.
QString BarStyle()
{
    const QString looks = QStringLiteral(
        "QScrollBar:horizontal { background: #0d1117; border: 1px solid #30363d; height: 14px;"
        " margin: 0 14px; }"
        "QScrollBar::handle:horizontal { background: #5b8fd9; min-width: 12px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal {"
        " background: #21262d; width: 14px; subcontrol-origin: margin; }"
        "QScrollBar::add-line:horizontal { subcontrol-position: right; }"
        "QScrollBar::sub-line:horizontal { subcontrol-position: left; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: none; }");
    const QString focus = QStringLiteral("QScrollBar:horizontal:focus { border: 1px solid %1; }");
    return looks + focus.arg(QColor::fromRgb(kSkinFocusColour).name());
}
}  // namespace

ColourPanel::ColourPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picImage"));
    setGeometry(0, 0, kWidth, kHeight);
    m_skin = new SkinForm(this);
    m_skin->setObjectName(QStringLiteral("SkinForm2"));
    for (int i = 0; i < 6; ++i)
        m_labels[i] = new SkinLabel(QLatin1String(kLabelNames[i]), this);
    for (int b = 0; b < 3; ++b) {
        auto* bar = new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName(QLatin1String(kBarNames[b]));
        bar->setRange(kMin, kMax);
        bar->setSingleStep(1);
        bar->setPageStep(8);
        // Every step of a drag is a change: the value follows the thumb.
        bar->setTracking(true);
        bar->setGeometry(kDefaultBarRects[b]);
        // Tab reaches the bars after the window's buttons; the arrow keys
        // step them (a click does not take the focus, the pointer works as before).
        bar->setFocusPolicy(Qt::TabFocus);
        bar->installEventFilter(this);
        bar->setStyleSheet(BarStyle());
        connect(bar, &QScrollBar::valueChanged, this, [this, b](int v) {
            if (onChange)
                onChange(b, v);
        });
        m_bars[b] = bar;
    }
    hide();
}

bool ColourPanel::eventFilter(QObject* watched, QEvent* e)
{
    const auto bar = std::ranges::find(m_bars, watched);
    if (e->type() != QEvent::KeyPress || bar == std::end(m_bars))
        return QWidget::eventFilter(watched, e);
    const auto* key = static_cast<QKeyEvent*>(e);
    // Right and Up one step more, Left and Down one less (a scroll bar's own
    // keys step the other way round).
    switch (key->key()) {
    case Qt::Key_Right:
    case Qt::Key_Up:
        (*bar)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Down:
        (*bar)->triggerAction(QAbstractSlider::SliderSingleStepSub);
        return true;
    default:
        return QWidget::eventFilter(watched, e);
    }
}

void ColourPanel::LoadSkin(const QString& path)
{
    m_skin->SkinFile(path);
    for (SkinLabel* l : m_labels)
        l->SetSkin(m_skin);
    for (int b = 0; b < 3; ++b) {
        const SkinElement* place = m_skin->findElement(QLatin1String(kBarNames[b]));
        m_bars[b]->setGeometry(place && !place->rect().isEmpty() ? place->rect()
                                                                 : kDefaultBarRects[b]);
    }
}

void ColourPanel::SetValue(int b, int value)
{
    m_bars[b]->setValue(value);
    SetValueText(b, value);
}

bool ColourPanel::Dragging() const
{
    return std::ranges::any_of(m_bars, [](const QScrollBar* b) { return b->isSliderDown(); });
}

void ColourPanel::SetValueText(int b, int value)
{
    m_labels[3 + b]->setCaption(ColourValueText(value));
}

ImageConfig ColourFields::Config() const
{
    return ImageConfig{resolution, compression, frameRate,     brightness,
                       contrast,   hue,         lightFrequency};
}

void ColourFields::Store(const ImageConfig& config)
{
    resolution = qint16(config.resolution);
    compression = qint16(config.compression);
    frameRate = qint16(config.frameRate);
    brightness = qint16(config.brightness);
    contrast = qint16(config.contrast);
    hue = qint16(config.hue);
    lightFrequency = qint16(config.lightFrequency);
}

qint16& ColourFields::OfBar(int b)
{
    qint16* fields[3] = {&brightness, &contrast, &hue};
    return *fields[b];
}
