// Drives a skinned window from the keyboard as the keyboard reaches it: every
// key goes to the widget that has the focus (the window must be active), and
// tells which element the skin's focus mark is on.
#pragma once

#include "platform/skin/skin_form.h"

#include <QApplication>
#include <QKeyEvent>
#include <QStringList>
#include <QTest>

class SkinKeys {
public:
    explicit SkinKeys(SkinForm* form) : form_(form) {}

    // A press and release.
    void click(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    }
    // One press or release; the keyboard's own repeats come with autoRepeat.
    void press(Qt::Key key, bool autoRepeat = false) { send(QEvent::KeyPress, key, autoRepeat); }
    void release(Qt::Key key, bool autoRepeat = false)
    {
        send(QEvent::KeyRelease, key, autoRepeat);
    }

    // The marked element's name, "-" for none.
    QString marked() const
    {
        const SkinElement* el = form_->focusedElement();
        return el ? el->Name() : QStringLiteral("-");
    }
    // The element marked after each of `count` presses of Tab (Shift+Tab backwards).
    QStringList tabs(int count, bool backwards = false)
    {
        QStringList seen;
        for (int i = 0; i < count; ++i) {
            click(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            seen << marked();
        }
        return seen;
    }
    // Every element Tab reaches, once round, from the one that comes first in
    // the skin file.
    QStringList tabCycle()
    {
        QStringList stops;
        for (int i = 0; i < kMostStops; ++i) {
            click(Qt::Key_Tab);
            if (stops.contains(marked()))
                break;
            stops << marked();
        }
        for (const auto& el : form_->elements())
            if (const qsizetype first = stops.indexOf(el->Name()); first > 0) {
                stops = stops.mid(first) + stops.first(first);
                break;
            } else if (first == 0) {
                break;
            }
        return stops;
    }
    // Presses Tab until `name` is marked; false when it never is.
    bool tabTo(const QString& name)
    {
        for (int i = 0; i < kMostStops && marked() != name; ++i)
            click(Qt::Key_Tab);
        return marked() == name;
    }

private:
    static constexpr int kMostStops = 80;
    void send(QEvent::Type type, Qt::Key key, bool autoRepeat)
    {
        QKeyEvent e(type, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(QApplication::focusWidget(), &e);
    }

    SkinForm* form_;
};
