// What the program logs, caught for a test: while a LogCapture lives, every
// line the program writes through Qt's logging (any thread) is kept instead
// of going to standard error; the handler that was there before comes back
// when it ends. LogRules sets logging rules, as QT_LOGGING_RULES does, for
// its lifetime.
#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class LogCapture {
public:
    LogCapture()
    {
        const QMutexLocker lock(&mutex());
        m_outer = active();
        active() = this;
        m_previous = qInstallMessageHandler(&LogCapture::Handle);
    }
    ~LogCapture()
    {
        const QMutexLocker lock(&mutex());
        qInstallMessageHandler(m_previous);
        active() = m_outer;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // The lines of the categories whose names start with `prefix`, in order,
    // each as "<category> <level>: <text>", for example
    // "camclient.foundation warning: LoadSettings: ...".
    QStringList Lines(const QString& prefix = QStringLiteral("camclient.")) const
    {
        const QMutexLocker lock(&mutex());
        QStringList lines;
        for (const auto& [category, line] : m_lines)
            if (category.startsWith(prefix))
                lines << line;
        return lines;
    }

    void Clear()
    {
        const QMutexLocker lock(&mutex());
        m_lines.clear();
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static LogCapture*& active()
    {
        static LogCapture* capture = nullptr;
        return capture;
    }
    static const char* LevelName(QtMsgType type)
    {
        switch (type) {
        case QtDebugMsg:
            return "debug";
        case QtInfoMsg:
            return "info";
        case QtWarningMsg:
            return "warning";
        case QtCriticalMsg:
            return "critical";
        case QtFatalMsg:
            return "fatal";
        }
        return "?";
    }
    static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        const QMutexLocker lock(&mutex());
        if (!active())
            return;
        const QString category = QString::fromUtf8(context.category ? context.category : "");
        active()->m_lines.emplace_back(category, category + QLatin1Char(' ')
                                                     + QLatin1String(LevelName(type))
                                                     + QStringLiteral(": ") + text);
    }

    LogCapture* m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::vector<std::pair<QString, QString>> m_lines;
};

// Logging rules for the holder's lifetime, in the form QT_LOGGING_RULES takes
// ("camclient.*=false"; one rule a line).
class LogRules {
public:
    explicit LogRules(const QString& rules) { QLoggingCategory::setFilterRules(rules); }
    ~LogRules() { QLoggingCategory::setFilterRules(QString()); }
    LogRules(const LogRules&) = delete;
    LogRules& operator=(const LogRules&) = delete;
};
