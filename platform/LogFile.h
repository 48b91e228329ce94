#pragma once
// The log file: one line per entry, each starting with the local date-time in ISO 8601 and a tag
// saying where the text was shown. Rotated by size; every line goes to disk as it is written, in
// one piece, so a crash or a kill leaves whole lines.

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <mutex>

namespace velorix::platform {

class LogFile {
public:
    static constexpr std::size_t kDefaultMaxBytes = 2 * 1024 * 1024;
    static constexpr std::size_t kDefaultRotatedFiles = 4;  // with the current one, five files

    // <dir>/velorix.log, the directory created (0700) when missing. The files are opened inside
    // the directory, never through a link: a link or a special file where the log should be is
    // refused. When it cannot be opened the object writes nothing and error() says why.
    explicit LogFile(const QString& dir, std::size_t maxBytes = kDefaultMaxBytes,
                     std::size_t rotatedFiles = kDefaultRotatedFiles);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    const QString& path() const { return path_; }
    const QString& error() const { return error_; }

    // Each line of `text` becomes a line of its own, with the same date-time and tag; empty
    // texts are not written. Safe from several threads: one entry's lines stay together.
    void write(const QDateTime& when, const QString& tag, const QString& text);

    // "2026-12-10T14:32:05-03:00"
    static QString timeText(const QDateTime& when);

private:
    bool openCurrent();
    void rotate();

    std::mutex mutex_;  // write() and rotate(): the size, the descriptor and the lines' order
    QString dir_;
    QString path_;
    QString error_;
    std::size_t maxBytes_;
    std::size_t rotatedFiles_;
    int dirFd_ = -1;
    int fd_ = -1;
    std::size_t size_ = 0;
};

}  // namespace velorix::platform
