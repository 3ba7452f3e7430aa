# The long tapes replayed by the native runner and by another build's runner, byte for byte (POSIX
# sh, sourced by tools/windows-test.sh and tests/web/same-runs.sh).

# same_runs TAG FOLDER NATIVE SIDE RUNNER THEIRS SAME: replays every FOLDER/*.tape from the current
# folder with NATIVE and with RUNNER (a command line, split at spaces), each run's files beside its
# tape as NAME.native.* and NAME.SIDE.*, and compares their statuses, transcripts, standard errors,
# traces and pictures. Says "TAG: NAME: THEIRS PART differs from the native runner's" for each that
# differs and "TAG: NAME: status N" for a native status other than 0 on standard error, and one line
# a tape on standard output, ending in SAME. Sets failed to 1 when anything was said on standard
# error, else to 0.
same_runs() {
  sr_tag=$1 sr_folder=$2 sr_native=$3 sr_side=$4 sr_runner=$5 sr_theirs=$6 sr_same=$7
  failed=0
  for sr_tape in "$sr_folder"/*.tape; do
    sr_name=$(basename "$sr_tape" .tape)
    sr_base=$sr_folder/$sr_name
    for sr_this in native "$sr_side"; do
      if [ "$sr_this" = native ]; then sr_run=$sr_native; else sr_run=$sr_runner; fi
      sr_status=0
      # shellcheck disable=SC2086
      DISPLAY= $sr_run --tape "$sr_tape" --trace "$sr_base.$sr_this.json" --shot "1:700:$sr_base.$sr_this.shot.png" \
        --final-shot "$sr_base.$sr_this.final.png" >"$sr_base.$sr_this.out" 2>"$sr_base.$sr_this.err" || sr_status=$?
      echo "$sr_status" >"$sr_base.$sr_this.status"
    done
    for sr_part in status out err json shot.png final.png; do
      if ! cmp -s "$sr_base.native.$sr_part" "$sr_base.$sr_side.$sr_part"; then
        echo "$sr_tag: $sr_name: $sr_theirs $sr_part differs from the native runner's" >&2
        failed=1
      fi
    done
    [ "$(cat "$sr_base.native.status")" = 0 ] ||
      { echo "$sr_tag: $sr_name: status $(cat "$sr_base.native.status")" >&2; failed=1; }
    echo "$sr_tag: $sr_name: $(wc -l <"$sr_base.native.json") frames, $(wc -c <"$sr_base.native.out") bytes of transcript$sr_same"
  done
}
