# Sourced by test.sh: a private PulseAudio server with a null sink, and ALSA's default device
# routed to it, so PortAudio's default output plays into a sink whose monitor can be recorded.
sonaxis_sound_start() {
  SONAXIS_SOUND_DIR=$(mktemp -d /tmp/sonaxis-sound.XXXXXX)
  export XDG_RUNTIME_DIR=$SONAXIS_SOUND_DIR/run
  export PULSE_RUNTIME_PATH=$XDG_RUNTIME_DIR/pulse
  export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
  export HOME_SAVED=${HOME:-}
  mkdir -p "$PULSE_RUNTIME_PATH" "$SONAXIS_SOUND_DIR/home"
  chmod 700 "$XDG_RUNTIME_DIR"
  cat > "$SONAXIS_SOUND_DIR/asound.conf" <<ALSA
pcm.!default { type pulse }
ctl.!default { type pulse }
ALSA
  export ALSA_CONFIG_PATH=/usr/share/alsa/alsa.conf:$SONAXIS_SOUND_DIR/asound.conf
  # No shared memory with the clients: PulseAudio 16's memfd pool path has aborted the server
  # in the middle of a test run; the sound then goes over the socket, as fast for one sink.
  HOME=$SONAXIS_SOUND_DIR/home pulseaudio -n --daemonize=no --exit-idle-time=-1 \
    --disallow-exit --use-pid-file=no --log-target=file:"$SONAXIS_SOUND_DIR/pulse.log" \
    --disable-shm=yes \
    -L "module-native-protocol-unix auth-anonymous=1 socket=$PULSE_RUNTIME_PATH/native" \
    -L "module-null-sink sink_name=sonaxis_null rate=44100 channels=2" \
    -L "module-always-sink" >/dev/null 2>&1 &
  SONAXIS_SOUND_PID=$!
  local i
  for i in $(seq 1 100); do
    pactl info >/dev/null 2>&1 && break
    sleep 0.1
  done
  if ! pactl info >/dev/null 2>&1; then
    echo "PulseAudio did not start; see $SONAXIS_SOUND_DIR/pulse.log" >&2
    return 1
  fi
  pactl set-default-sink sonaxis_null >/dev/null
  export SONAXIS_TEST_SINK=sonaxis_null
}

sonaxis_sound_stop() {
  if [ -n "${SONAXIS_SOUND_PID:-}" ]; then
    if ! kill -0 "$SONAXIS_SOUND_PID" 2>/dev/null; then
      # It ended before its time: what it said last explains the sound tests that failed.
      echo "The test sound server ended early; the end of its log:" >&2
      tail -n 20 "$SONAXIS_SOUND_DIR/pulse.log" >&2 || true
    fi
    kill "$SONAXIS_SOUND_PID" 2>/dev/null || true
    wait "$SONAXIS_SOUND_PID" 2>/dev/null || true
    SONAXIS_SOUND_PID=
  fi
  [ -n "${SONAXIS_SOUND_DIR:-}" ] && rm -rf "$SONAXIS_SOUND_DIR"
  return 0
}
