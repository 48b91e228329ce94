#include "platform/LogFile.h"

#include "base/Formats.h"
#include "base/StatePaths.h"

#include <QDir>
#include <QRegularExpression>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/spdlog.h>

namespace velorix {

LogFile::LogFile(const QString& dir, std::size_t maxBytes, std::size_t rotatedFiles)
    : path_(QDir(dir).filePath(kLogFileName)) {
    if (!QDir().mkpath(dir)) {
        error_ = QStringLiteral("Unable to create %1").arg(dir);
        return;
    }
    try {
        auto sink = std::make_shared<spdlog::sinks::rotating_file_sink_st>(path_.toStdString(), maxBytes, rotatedFiles);
        // Not registered with spdlog: the object owns its logger, and a second one in the same
        // process (the tests) does not clash with it.
        logger_ = std::make_shared<spdlog::logger>("velorix", std::move(sink));
        logger_->set_pattern("%v");
        logger_->set_level(spdlog::level::info);
        // Every line reaches the file at once: nothing waits in a buffer for a crash to lose.
        logger_->flush_on(spdlog::level::info);
        logger_->set_error_handler([](const std::string&) {});
    } catch (const std::exception& e) {
        error_ = QStringLiteral("Unable to open %1: %2").arg(path_, QString::fromUtf8(e.what()));
        logger_.reset();
    }
}

LogFile::~LogFile() = default;

QString LogFile::timeText(const QDateTime& when) { return IsoLocalTime(when); }

void LogFile::write(const QDateTime& when, const QString& tag, const QString& text) {
    if (!logger_ || text.isEmpty()) return;
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    const QString head = timeText(when) + " [" + tag + "] ";
    for (const QString& line : text.split(breaks, Qt::SkipEmptyParts)) {
        logger_->info((head + line).toStdString());
    }
}

}  // namespace velorix
