# What fly.sh and test.sh share (sourced): a line for each stage on stderr,
# and a build that shows its progress. On a terminal the build's percentage
# is one line that is redrawn and cleared before anything else is printed;
# elsewhere (a log) only the stage lines appear. Whatever the compiler says
# (warnings, errors) is always shown, on lines of its own.
# Needs: $me, the name the lines start with; $repo, the repository.

stage() { echo "$me: $*" >&2; }

# Runs `cmake --build --preset release "$@"` in the repository.
build_showing_progress() {
  local live=0 shown=0 line status=0
  [[ -t 2 ]] && live=1
  (cd "$repo" && cmake --build --preset release "$@" 2>&1) | while IFS= read -r line; do
    if [[ "$line" =~ ^\[\ *([0-9]+)%\]\  ]]; then
      if ((live)); then
        printf '\r%s: building, %s%% done\033[K' "$me" "${BASH_REMATCH[1]}" >&2
        shown=1
      fi
    elif [[ "$line" =~ ^(--\ |Scanning\ |Consolidate\ |g?make(\[[0-9]+\])?:\ (Entering|Leaving)\ directory) ]]; then
      :  # the build's own bookkeeping
    else
      ((shown)) && printf '\r\033[K' >&2
      shown=0
      echo "$line" >&2
    fi
  done || status=$?
  if ((live)); then printf '\r\033[K' >&2; fi
  return "$status"
}
