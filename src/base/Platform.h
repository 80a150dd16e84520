// Platform: the operating-system calls of the lower modules that differ between systems, in
// one place: flushing files and directories to disk, replacing a file by renaming, closing a
// socket. Each returns 0 when done, or -1 with errno saying why, as the system calls do. The
// app's own platform edge (signals, temporary files, the editor) is in src/app/Platform.cpp.
#pragma once

// Flushes an open file's data and size to disk.
int main_SyncFile(int fd);
// Flushes a directory's entries to disk, so a rename in it survives a crash; a file system
// that cannot flush a directory keeps its entries by other means and counts as done.
int main_SyncDirectory(const char *path);
// Puts the file `from` in the place of `to` in one step, replacing whatever `to` was.
int main_RenameFile(const char *from, const char *to);
// Closes a socket made by the network module.
int main_CloseSocket(int socket);
