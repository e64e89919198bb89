// The colour panel of the video windows (picImage): a 161 x 106 pixel panel
// over the top-left corner of the video with three scroll bars (brightness,
// contrast, hue; 0 to 128), their name labels and value labels. Its looks
// come from the colour-bar skin (Bar.skn) in its own skin form (SkinForm2),
// which also gives the labels and the bars their places.
//
// The bars report every change at once, each step of a drag and each press of
// an arrow key (a held key repeats), so that their values follow the operator;
// the window sends the value to the camera once the bars have been still for
// a moment (a send costs the camera a settings write and a stream restart).
// Tab reaches them (their focus is framed in the skin's focus colour); each
// press of an arrow key moves a bar by one step.
#pragma once

#include <QWidget>
#include <functional>

class QScrollBar;
class SkinForm;
class SkinLabel;
struct ImageConfig;

class ColourPanel : public QWidget {
    Q_OBJECT
public:
    enum Bar { kBrightness = 0, kContrast = 1, kHue = 2 };
    static constexpr int kMin = 0;
    static constexpr int kMax = 128;
    static constexpr int kWidth = 161;
    static constexpr int kHeight = 106;
    // Label names in the order SetSkin skins them: the three names, then the three values.
    static const char* const kLabelNames[6];

    explicit ColourPanel(QWidget* parent);

    // Loads Bar.skn into SkinForm2 and skins the labels; the bars take the
    // places of the skin's elements named after them.
    void LoadSkin(const QString& path);

    SkinForm* SkinForm2() const { return m_skin; }
    SkinLabel* label(int i) const { return m_labels[i]; }
    QScrollBar* bar(int b) const { return m_bars[b]; }

    // Sets a bar and its value label. The bar's change reaches onChange like
    // an operator's change; the window suppresses it with its own flag.
    void SetValue(int b, int value);
    // Shows the value text of bar b in its label.
    void SetValueText(int b, int value);
    // The pointer holds a bar's thumb.
    bool Dragging() const;

    // Called with (bar, value) for every change of a bar's value.
    std::function<void(int, int)> onChange;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    SkinForm* m_skin = nullptr;
    SkinLabel* m_labels[6] = {};
    QScrollBar* m_bars[3] = {};
};

// A window's fields for one camera's seven image settings (its iResolution
// .. iLightfreq): filled from the camera when the colour panel opens, sent
// whole when a bar changes.
struct ColourFields {
    qint16& resolution;
    qint16& compression;
    qint16& frameRate;
    qint16& brightness;
    qint16& contrast;
    qint16& hue;
    qint16& lightFrequency;

    ImageConfig Config() const;
    void Store(const ImageConfig& config);
    // The field that bar `b` (ColourPanel::Bar) sets.
    qint16& OfBar(int b);
};
