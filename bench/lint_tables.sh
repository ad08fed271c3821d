# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2154
# The tables of tarv-lint and of the playground's engine beside tarv, sourced by bench/run,
# whose helpers (measure, peak, ms, seconds, ratio, ok, mib) and paths ($data, $tarv, $lint,
# $engine, $runs) they use. Each row runs both programs on the same pair of files: the
# linter's findings and the engine's answer against tarv /p /s, which reads, checks and
# loads the same files and generates a text without writing it.

# A lint or engine run slower than this many seconds is timed once, by the run that takes
# its peak memory, instead of in rounds beside tarv: checks that grow faster than the file
# take minutes on these rows, and rounds of them would take the better part of an hour.
lint_slow_seconds=5

# Writes the rows' inputs into $data.
lint_inputs() {
  local tokens
  for tokens in 10000 20000 50000; do
    python3 bench/make_inputs.py --tokens "$tokens" --out "$data" --name "chain$tokens" \
      --chain >/dev/null
  done
  python3 bench/make_inputs.py --tokens 10000 --out "$data" --name lint10000 >/dev/null
  python3 bench/make_inputs.py --tokens 20000 --out "$data" --name nested20000 \
    --nested-names >/dev/null
  python3 bench/make_real_grammar.py --out "$data" --name real >/dev/null
  # tarv must take the real-world grammar and write its text, or its rows measure nothing.
  (cd "$data" && "$tarv" /p /t real.template /o real.out) |
    grep 'Text generated Successfully' >/dev/null ||
    { echo "tarv writes no text from real.template" >&2; exit 1; }
}

# Sets checked_time and checked_peak (KiB) of one command and tarv_time and tarv_peak of
# tarv /p /s /t TEMPLATE: both in the same rounds, or the command once when it is slow.
#   time_beside_tarv TEMPLATE -- CMD...
time_beside_tarv() {
  local template=$1
  shift 2
  local once results
  tarv_peak=$(peak "$tarv" /p /s /t "$template") || true
  once=$(python3 bench/peak_memory.py --cwd "$data" --seconds -- "$@") || true
  checked_peak=${once%% *}
  case $once in
    FAIL*)
      checked_time=$once
      tarv_time=$(measure -- "$tarv" /p /s /t "$template")
      ;;
    *)
      if [ "$(ok "${once#* }" "$lint_slow_seconds" '<=')" = met ]; then
        mapfile -t results < <(measure -- "$@" :: "$tarv" /p /s /t "$template")
        checked_time=${results[0]}
        tarv_time=${results[1]}
      else
        checked_time="${once#* } 1"
        tarv_time=$(measure -- "$tarv" /p /s /t "$template")
      fi
      ;;
  esac
}

# One row of figures; the goal column says whether the checked program met its limits.
#   figures_row NAME FILE TIME_LIMIT PEAK_LIMIT   (a limit of - is no goal)
figures_row() {
  local name=$1 file=$2 time_limit=$3 peak_limit=$4
  local checked_ms="-" to_time="-" to_peak="-" runs="-" peak_mib="-" goal
  case $checked_time in
    FAIL*) goal="failed (${checked_time#FAIL })" ;;
    *)
      checked_ms=$(ms "$checked_time")
      runs=${checked_time#* }
      to_time=$(ratio "$(seconds "$checked_time")" "$(seconds "$tarv_time")")
      to_peak=$(ratio "$checked_peak" "$tarv_peak")
      peak_mib=$(mib "$checked_peak")
      goal="time <= $time_limit x: $(ok "$to_time" "$time_limit" '<=')"
      [ "$peak_limit" = - ] ||
        goal="$goal, peak <= $peak_limit x: $(ok "$to_peak" "$peak_limit" '<=')"
      ;;
  esac
  case $goal in *MISSED* | failed*) all_met=MISSED ;; esac
  printf '%-28s %7.2f %9s %10s %8s %4s %8s %8s %6s  %s\n' "$name" \
    "$(awk -v b="$(stat -c %s "$data/$file")" 'BEGIN { print b / 1e6 }')" \
    "$(ms "$tarv_time")" "$checked_ms" "$to_time" "$runs" "$(mib "$tarv_peak")" \
    "$peak_mib" "$to_peak" "$goal"
}

lint_tables() {
  lint_inputs
  # name, the file tarv-lint checks, the template tarv runs
  local rows=(
    "chain of 10,000 tokens|chain10000.template|chain10000.template"
    "grammar of 10,000 tokens|lint10000.template|lint10000.template"
    "chain of 20,000 tokens|chain20000.template|chain20000.template"
    "chain of 50,000 tokens|chain50000.template|chain50000.template"
    "20,000 names <a<i>>, alone|nested20000.grammar|nested20000.template"
    "about 8 MB, 25,000 tokens|real.template|real.template"
  )
  local row name file template
  all_met=met
  echo
  echo "== tarv-lint beside tarv: whole runs of tarv-lint FILE and tarv /p /s /t TEMPLATE"
  echo "   (median of up to $runs rounds after a warm-up round, the two in turn; a lint run"
  echo "   over $lint_slow_seconds s is timed once, by the run that takes its peak memory;"
  echo "   \"alone\": tarv-lint checks the grammar without a template)"
  printf '%-28s %7s %9s %10s %8s %4s %8s %8s %6s  %s\n' row "gr. MB" "tarv ms" "lint ms" \
    "x tarv" runs "tarv MiB" "lint MiB" "x tarv" goal
  for row in "${rows[@]}"; do
    IFS='|' read -r name file template <<<"$row"
    time_beside_tarv "$template" -- "$lint" "$file"
    figures_row "$name" "${template%.template}.grammar" 3 2
  done
  echo "   tarv-lint within 3 x tarv's time in at most 2 x its peak memory on every row: $all_met"

  all_met=met
  echo
  echo "== The playground's engine beside tarv: whole runs of bench/engine_bench TEMPLATE"
  echo "   GRAMMAR (its one request, natively: check, compile and text 0 of seed 0) and"
  echo "   tarv /p /s /t TEMPLATE (rounds as above)"
  printf '%-28s %7s %9s %10s %8s %4s %8s %8s %6s  %s\n' row "gr. MB" "tarv ms" "eng. ms" \
    "x tarv" runs "tarv MiB" "eng. MiB" "x tarv" goal
  time_beside_tarv real.template -- "$engine" real.template real.grammar
  figures_row "about 8 MB, 25,000 tokens" real.grammar 3 -
  echo "   engine within 3 x tarv: $all_met"
}
