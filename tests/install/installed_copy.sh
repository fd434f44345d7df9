#!/usr/bin/env bash
# Installs the build under a temporary prefix and runs the installed copy with an
# environment that holds nothing of the build tree: it must find its tools and data from
# its own location. Usage: installed_copy.sh BUILD_DIR CMAKE, or
# installed_copy.sh BUILD_DIR --prefix PREFIX to run a copy already there (an unpacked
# package). Exit 77: skipped.
set -euo pipefail
build=$(cd "$1" && pwd)

command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/ruk-install-XXXXXX")
socket="ruk-install-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

if [ "$2" = --prefix ]; then
  prefix=$(cd "$3" && pwd)
else
  prefix=$scratch/prefix
  "$2" --install "$build" --prefix "$prefix" >/dev/null
fi

# What the build tree holds, the prefix holds in the same places.
[ -x "$prefix/bin/ruk" ] || fail "bin/ruk is not installed"
manual=$prefix/share/man/man1/ruk.1
[ -f "$manual" ] || manual=$manual.gz
[ -f "$manual" ] || fail "the manual page is not installed"
for built in "$build"/libexec/ruk/* "$build"/share/ruk/*; do
  [ -e "$built" ] || continue
  installed=$prefix/${built#"$build"/}
  [ -e "$installed" ] || fail "${built#"$build"/} is not installed"
done
for data in "$build"/share/ruk/*; do
  [ -e "$data" ] || continue
  cmp -s "$data" "$prefix/${data#"$build"/}" || fail "${data#"$build"/} differs when installed"
done
# No installed program looks for libraries in the build tree.
if command -v readelf >/dev/null; then
  for program in "$prefix"/bin/* "$prefix"/libexec/ruk/*; do
    [ -f "$program" ] || continue
    # Output taken whole first: with pipefail, grep -q leaving early would fail the writer.
    dynamic=$(readelf -d "$program")
    ! grep -qF "$build" <<<"$dynamic" || fail "$program has a run path into the build tree"
  done
fi

# The environment of a user who installed it: no path into the build tree anywhere.
clean_env=(env -i "PATH=/usr/bin:/bin" "HOME=$scratch" "TERM=tmux-256color"
           "SHELL=/bin/sh" "ASAN_OPTIONS=detect_leaks=0")
for value in "${clean_env[@]}"; do
  case $value in *"$build"*) fail "the environment names the build tree: $value" ;; esac
done

# --version matches the version the manual page carries.
version=$("${clean_env[@]}" "$prefix/bin/ruk" --version)
page_version=$(zcat -f "$manual" | sed -n 's/^\.TH RUK 1 [^ ]* "ruk \([^"]*\)".*/\1/p')
[ "$version" = "ruk $page_version" ] ||
  fail "ruk --version says '$version', the manual page '$page_version'"
# The page renders without a warning from the formatter.
warnings=$(zcat -f "$manual" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1 || true)
[ -z "$warnings" ] || fail "the manual page gives warnings: $warnings"

# A directory of archives.
work=$scratch/work
mkdir -p "$work/content"
printf 'hello\n' >"$work/content/HELLO.TXT"
(cd "$work/content" && zip -q ../ONE.ZIP HELLO.TXT && zip -q ../two.zip HELLO.TXT)
rm -r "$work/content"
# No comment, no scan, no sound.
printf '"No","","No","","","","No"\r\n' >"$work/RUK.CFG"

printf 'set -g status off\nset -g history-limit 0\n' >"$scratch/tmux.conf"
tmux_() { tmux -L "$socket" -f "$scratch/tmux.conf" "$@"; }

# Starts the installed ruk with ARGS in window NAME; its exit status goes to NAME.status.
start() {
  local name=$1
  shift
  local script=$scratch/$name.sh
  {
    printf 'cd %q || exit 1\n' "$work"
    printf '%q ' "${clean_env[@]}" "$prefix/bin/ruk" "$@"
    printf '2>%q\n' "$scratch/$name.stderr"
    printf 'echo $? >%q.tmp && mv %q.tmp %q\n' "$scratch/$name.status" \
      "$scratch/$name.status" "$scratch/$name.status"
    printf 'exec sleep 100000\n'
  } >"$script"
  if tmux_ has-session -t ruk 2>/dev/null; then
    tmux_ new-window -d -t ruk: -n "$name" "sh $script"
  else
    tmux_ new-session -d -s ruk -n "$name" -x 80 -y 25 "sh $script"
  fi
}
screen() { tmux_ capture-pane -p -t "ruk:$1"; }
# Waits (generously) until the screen of window $1 shows text $2.
wait_for() {
  local i
  for i in $(seq 1 400); do
    grep -qF -- "$2" <<<"$(screen "$1")" && return 0
    sleep 0.05
  done
  screen "$1" >&2
  cat "$scratch/$1.stderr" >&2 2>/dev/null || true
  fail "window $1 never showed: $2"
}
wait_exit() {
  local i
  for i in $(seq 1 400); do
    [ -f "$scratch/$1.status" ] && { cat "$scratch/$1.status"; return 0; }
    sleep 0.05
  done
  fail "ruk of window $1 did not end"
}

# A refused argument in a terminal, in a directory of archives: no run starts.
start refused --bogus
[ "$(wait_exit refused)" = 2 ] || fail "ruk --bogus did not end with status 2"
grep -qF "Usage: ruk" "$scratch/refused.stderr" || fail "ruk --bogus printed no usage"
[ ! -e "$work/RUK.PRO" ] || fail "ruk --bogus started a run (RUK.PRO made)"

# Key 5: the main screen with both archives, then the closing summary.
start menu
wait_for menu "Awaiting Command"
grep -qF "=>  2" <<<"$(screen menu)" || fail "the main screen does not count 2 archives"
[ -e "$work/RUK.PRO" ] || fail "no marker file at start"
tmux_ send-keys -t ruk:menu -l 5
wait_for menu "Aborted - Files NOT processed!"
tmux_ send-keys -t ruk:menu Enter
[ "$(wait_exit menu)" = 0 ] || fail "key 5 did not end with status 0"
[ ! -e "$work/RUK.PRO" ] || fail "the marker file is left after the end"

# The installed scanner finds its signatures from its own location.
mkdir -p "$scratch/infected"
printf '%s\n' 'X5O!P%@AP[4\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*' \
  >"$scratch/infected/EICAR.COM"
if [ -x "$prefix/libexec/ruk/SCAN" ]; then
  status=0
  output=$("${clean_env[@]}" "$prefix/libexec/ruk/SCAN" "$scratch/infected" /NOPAUSE /A) ||
    status=$?
  [ "$status" = 1 ] && grep -q "EICAR.COM" <<<"$output" ||
    fail "the installed SCAN did not find the test file (status $status): $output"
fi

# Key 1 with everything on: the installed ruk runs the installed tools on both archives.
# It needs the tools and a ruk that has the processing passes (the scan log's text).
if [ -x "$prefix/libexec/ruk/PKZIP" ] && [ -x "$prefix/libexec/ruk/PKUNZIP" ] &&
  [ -x "$prefix/libexec/ruk/SCAN" ] && grep -qF "UNZIP'ing & SCANning" "$prefix/bin/ruk"; then
  printf 'Stamped by RUK\r\n' >"$work/COMMENT.TXT"
  (cd "$scratch/infected" && zip -q "$work/two.zip" EICAR.COM)
  printf '"Yes","COMMENT.TXT","Yes","Yes","Yes","No","No"\r\n' >"$work/RUK.CFG"
  start key1
  wait_for key1 "Awaiting Command"
  tmux_ send-keys -t ruk:key1 -l 1
  wait_for key1 "Virus SCAN completed!"
  tmux_ send-keys -t ruk:key1 Enter
  # two.zip holds the test file: the summary tells it.
  wait_for key1 "2 files processed, 1 infected!"
  tmux_ send-keys -t ruk:key1 Enter
  [ "$(wait_exit key1)" = 0 ] || fail "key 1 did not end with status 0"
  for archive in ONE.ZIP two.zip; do
    listing=$(unzip -l "$work/$archive")
    grep -q " RUK.PRO\$" <<<"$listing" || fail "$archive holds no RUK.PRO"
    # unzip shows the comment's line ends as LF.
    [ "$(unzip -z "$work/$archive" | tail -n +2)" = "$(tr -d '\r' <"$work/COMMENT.TXT")" ] ||
      fail "$archive's comment is not the comment file"
  done
  grep -q "EICAR.COM" "$work/VIRUS.RPT" || fail "VIRUS.RPT does not name the test file"
  [ ! -e "$work/URK-DIR" ] || fail "the work directory is left behind"
  [ ! -e "$work/RUK.PRO" ] || fail "the marker file is left after key 1"
else
  echo "key 1 not run: this build has not the tools and the processing passes yet"
fi

echo "installed copy under $prefix: ok"
