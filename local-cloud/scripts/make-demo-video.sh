#!/bin/sh
# Makes media/demo-step.webm, the demo course's media-file step video: 12 s of
# a ball moving over a dark ground, 320x180 at 24 frames/s, VP8 in WebM (which
# both WebKitGTK's GStreamer and chromium play), no sound, about 200 kB.
# Needs gst-launch-1.0 (Debian: gstreamer1.0-tools) and the vpx and matroska
# plugins (gstreamer1.0-plugins-good). The output is committed; run this only
# to change it.
set -eu
out="$(dirname "$0")/../media/demo-step.webm"
gst-launch-1.0 -q \
  videotestsrc num-buffers=288 pattern=ball motion=sweep background-color=0xff0f172a foreground-color=0xff2dd4bf \
  ! video/x-raw,width=320,height=180,framerate=24/1 \
  ! vp8enc target-bitrate=120000 deadline=0 keyframe-max-dist=48 \
  ! webmmux ! filesink location="$out"
ls -l "$out"
