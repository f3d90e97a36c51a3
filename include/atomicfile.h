// Replacing a file as a whole: readers of the path see either the old file
// or the complete new one, never a part. Shared by every program that writes
// an output file.
#ifndef QUENZAR_ATOMICFILE_H
#define QUENZAR_ATOMICFILE_H

#include <functional>
#include <ostream>
#include <string>

// Writes text to path. A regular file (or none) is replaced by writing a
// temporary file in the same folder, syncing it and renaming it over the
// target; the new file keeps the mode of the one it replaces, or gets the
// mode a newly created file gets (0666 less the umask). A device or FIFO
// (/dev/null, a pipe to another program) is written in place; a FIFO with
// no reader fails instead of blocking. Through a symbolic link the file it
// points to is replaced, not the link. A read-only file and a folder are
// refused. Returns "" on success, otherwise the reason ("it is a folder",
// or the system's error text); a failure leaves the target unchanged and
// no temporary file behind. Safe to call from several threads at once.
std::string ReplaceFile(const std::string& path, const std::string& text);

// The same for a file that a library writes by name: write receives the name
// of a new empty temporary file in the target's folder, writes it whole and
// returns "" or the reason it failed. The temporary file is then synced and
// renamed over path (a regular file or none; through a link, its target);
// on any failure it is removed and path is left unchanged. Returns "" or the
// reason.
std::string ReplaceFileBy(const std::string& path,
                          const std::function<std::string(const std::string&)>& write);

// ReplaceFile for text that write puts on a stream: a regular file (or none)
// receives it through the temporary file as it is written, without holding
// it whole; a device or FIFO receives it in place, as ReplaceFile writes
// one. Returns "" or the reason.
std::string ReplaceFileStream(const std::string& path, const std::function<void(std::ostream&)>& write);

#endif
