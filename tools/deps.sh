# Debian packages Vexa needs to build, run and test. Sourced by test.sh and run.sh.
VEXA_PACKAGES=(
    g++ cmake make pkg-config
    libglfw3-dev libglew-dev libglu1-mesa-dev libgl1-mesa-dri
    libdevil-dev liba52-0.7.4-dev libdca-dev libsdl2-dev libstb-dev libboost-dev
    libswresample-dev libavutil-dev
    libx11-dev libxrandr-dev libxss-dev libxdamage-dev libxfixes-dev
    libavformat-dev libavdevice-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
    fonts-dejavu-core
    libgtest-dev libbenchmark-dev
    xvfb xauth x11-utils xdotool imagemagick ffmpeg sox
    dpkg-dev file desktop-file-utils
)

# The peers bench/peers.sh measures Vexa against (not needed to build or test).
VEXA_BENCH_PACKAGES=(ffmpeg mpv)

# Installs what is missing; a no-op when everything is there.
install_vexa_packages() {
    install_missing_packages "${VEXA_PACKAGES[@]}"
}

install_bench_packages() {
    install_missing_packages "${VEXA_BENCH_PACKAGES[@]}"
}

install_missing_packages() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

# Arguments are passed on to cmake's configuration.
build_vexa() {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build build -j"$(nproc)"
}

# Starts an Xvfb server with a 1920x1080x24 screen on a free display and
# exports DISPLAY; the server ends with the calling shell.
start_xvfb() {
    local displayFile
    displayFile=$(mktemp)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$displayFile" >/dev/null 2>&1 &
    VEXA_XVFB_PID=$!
    trap 'kill $VEXA_XVFB_PID 2>/dev/null' EXIT
    for _ in $(seq 1 100); do
        [ -s "$displayFile" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(head -n1 "$displayFile")"
    rm -f "$displayFile"
}
