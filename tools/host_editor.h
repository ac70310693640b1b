// The stand-in host's editor side: a top-level X11 window as the host's
// editor frame, the plug-in's editor opened in it (effEditGetRect,
// effEditOpen), idle calls, size requests answered by resizing the frame,
// and a player that runs audio through the plug-in in real time while the
// editor is open. Everything but the player runs on the calling (UI) thread.
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "tools/host_lib.h"

namespace khost {

class EditorSession {
 public:
  // Opens our own X connection, a frame of the size effEditGetRect gives and
  // the editor inside it. Null and an error text when there is no display,
  // no editor or the plug-in refuses.
  static std::unique_ptr<EditorSession> Open(PluginHost& host, std::string* error);
  // effEditClose, then the frame and the connection.
  ~EditorSession();
  EditorSession(const EditorSession&) = delete;
  EditorSession& operator=(const EditorSession&) = delete;

  // One host idle: our frame's events, then effEditIdle.
  void Idle();
  // effEditClose now (the destructor then only removes the frame).
  void Close();

  uint64_t FrameWindow() const { return frame_; }
  // The plug-in's window inside the frame (0 when it has none).
  uint64_t EditorWindow() const;
  int FrameWidth() const { return width_; }
  int FrameHeight() const { return height_; }
  // The X connection (Display*), for tests that capture or send input.
  void* DisplayHandle() const { return display_; }
  // Writes what the plug-in's window (else our frame) shows now as a PNG.
  // False and an error text when the window cannot be read or the file
  // cannot be written.
  bool WritePng(const std::string& path, std::string* error) const;

 private:
  EditorSession() = default;
  PluginHost* host_ = nullptr;
  void* display_ = nullptr;
  uint64_t frame_ = 0;
  int width_ = 0, height_ = 0;
  bool open_ = false;
};

// Runs main and side-chain channels through the started plug-in block by
// block at the pace of real time, looping, on a thread of its own, until
// stopped.
class RealtimePlayer {
 public:
  RealtimePlayer(PluginHost& host, const Channels& main, const Channels& side, int block);
  ~RealtimePlayer();
  void Stop();
  int64_t BlocksPlayed() const { return blocks_.load(); }

 private:
  void Run(const Channels& main, const Channels& side, int block);
  PluginHost& host_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> blocks_{0};
  std::thread thread_;
};

// What `window` on `display` (a Display*) shows in its top-left w x h pixels,
// as an opaque cairo image (CAIRO_FORMAT_RGB24); null when it cannot be read.
// The caller destroys it.
cairo_surface_t* CaptureWindow(void* display, uint64_t window, int w, int h);

// CPU time of the calling thread, in seconds.
double ThreadCpuSeconds();

}  // namespace khost
