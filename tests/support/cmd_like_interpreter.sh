#!/bin/sh
# A command interpreter for tests that differs from DOS where Wine's cmd.exe does, so that the
# program's answers to those differences run on Linux too:
#   - the file name after '<' runs to the next blank: "<SEND.HDR>NUL" names a file that cannot
#     exist, so it says "Invalid name.", runs nothing and ends with status 0;
#   - '+' is a character of a name: "Del FILE+" looks for "FILE+" and deletes nothing;
#   - del ends with status 0, whatever it deleted.
# Everything else goes to the real interpreter ($PARLOWEN_REAL_COMSPEC, doscmd) unchanged. The
# tail is recorded first, as tests/support/recording_interpreter.sh does.
tail=$1
[ -n "${PARLOWEN_COMMAND_LOG:-}" ] && printf '%s\n' "$tail" >>"$PARLOWEN_COMMAND_LOG"
case "$tail" in
  *'<'*)
    input=${tail#*<}
    input=${input%% *}
    case "$input" in
      *'>'*)
        echo "Invalid name." >&2
        exit 0
        ;;
    esac
    ;;
esac
case "$tail" in
  "/c "[Dd][Ee][Ll]" "*)
    target=${tail#/c ??? }
    target=${target%%>*}
    case "$target" in
      *+)
        echo "$target: File Not Found" >&2
        exit 0
        ;;
    esac
    "$PARLOWEN_REAL_COMSPEC" "$@"
    exit 0
    ;;
esac
exec "$PARLOWEN_REAL_COMSPEC" "$@"
