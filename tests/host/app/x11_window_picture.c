/* Test tool: what an X11 window shows on the screen, as the X server holds it
 * (not what the program inside it says it drew), written as a binary PPM
 * (P6, 8 bits a channel) to standard output. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>

/* The 8-bit value of the channel under `mask` in `pixel`. */
static unsigned channel(unsigned long pixel, unsigned long mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) shift++;
  const unsigned long max = mask >> shift;
  return (unsigned)(((pixel & mask) >> shift) * 255 / max);
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: x11-window-picture WINDOW_ID > picture.ppm\n");
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) {
    fprintf(stderr, "x11-window-picture: cannot open the X display\n");
    return 1;
  }
  Window window = (Window)strtoul(argv[1], NULL, 0);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) {
    fprintf(stderr, "x11-window-picture: window %s is not shown\n", argv[1]);
    return 1;
  }
  XImage* image = XGetImage(display, window, 0, 0, (unsigned)attributes.width, (unsigned)attributes.height,
                            AllPlanes, ZPixmap);
  if (!image) {
    fprintf(stderr, "x11-window-picture: the X server gave no picture of window %s\n", argv[1]);
    return 1;
  }
  printf("P6\n%d %d\n255\n", image->width, image->height);
  for (int y = 0; y < image->height; y++) {
    for (int x = 0; x < image->width; x++) {
      const unsigned long pixel = XGetPixel(image, x, y);
      putchar((int)channel(pixel, image->red_mask));
      putchar((int)channel(pixel, image->green_mask));
      putchar((int)channel(pixel, image->blue_mask));
    }
  }
  XDestroyImage(image);
  XCloseDisplay(display);
  return fflush(stdout) == 0 ? 0 : 1;
}
