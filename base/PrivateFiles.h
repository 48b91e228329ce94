#pragma once
// The files the program writes for itself (settings, log, status) hold secrets and are read back
// as they are: they are made for the user alone, and written only where a file of ours stands,
// never through a link another account may have planted in their place.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace velorix::base {

// Makes `path` and its missing parents, each new directory 0700. False when it cannot.
bool MakePrivateDir(const QString& path);

// What a refused link or special file is called in the log and on the terminal.
QString RefusedFileText(const QString& path, bool isLink);

// Replaces `path` with `data` at once (a temporary file beside it, then a rename), so a crash
// never leaves half a file. A link, or anything but a regular file, at `path` is refused and
// `error` says so (`refused` set); a new file is 0600, an existing one keeps its mode.
bool ReplaceFile(const QString& path, const QByteArray& data, QString* error, bool* refused = nullptr);

// Reads a whole settings or status file without ever waiting on it: a FIFO, a device or a
// directory is refused. Missing: false with `missing` set and no error.
bool ReadRegularFile(const QString& path, QByteArray& data, QString* error, bool* missing = nullptr);

// Opens `name` inside the directory `dirFd` to append to it, creating it 0600, never through a
// link and only when it is a regular file. -1 with `error` set otherwise.
int OpenForAppend(int dirFd, const QString& dirPath, const char* name, QString* error);

// A warning for each of `dirs` that another account could read or change the program's files
// through: a directory owned by another user, or writable by others. Missing ones are skipped.
QStringList DirectoryWarnings(const QStringList& dirs);

}  // namespace velorix::base
