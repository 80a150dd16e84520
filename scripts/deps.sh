# Sourced by run.sh and test.sh: installs the Debian packages that are missing, updating the
# package lists once and only when something has to be installed.
sonaxis_build_packages=(cmake g++ make pkg-config libgtk2.0-dev libglade2-dev portaudio19-dev
  libsndfile1-dev libglib2.0-dev libasound2-dev)
sonaxis_test_packages=(googletest libgtest-dev libbenchmark-dev xvfb xauth pulseaudio
  pulseaudio-utils libasound2-plugins sox clang clang-format libclang-rt-14-dev xdotool imagemagick
  python3-pyatspi libatk-adaptor at-spi2-core dbus-x11 libgail-common desktop-file-utils)

sonaxis_install_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}" >&2
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
