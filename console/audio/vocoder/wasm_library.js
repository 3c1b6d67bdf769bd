// The module has no files: closing and seeking fail with EBADF-like codes.
mergeInto(LibraryManager.library, {
  fd_close: function (fd) { return 52; },
  fd_seek: function (fd, offset, whence, newOffset) { return 70; },
});
