# Shell integration for bash: reports the working directory (OSC 7) and marks the
# prompt and each command (OSC 133) so that the terminal can follow the shell.
#
# The daemon starts bash as `bash --posix` with ENV pointing here, which is the one way to
# have an interactive bash read a file of ours first. Undo that, then read the startup
# files a login shell reads.
if [[ -n "$GHOSTTY_BASH_INJECT" ]]; then
    builtin unset GHOSTTY_BASH_INJECT ENV
    if [[ -n "$GHOSTTY_BASH_ENV" ]]; then
        builtin export ENV="$GHOSTTY_BASH_ENV"
        builtin unset GHOSTTY_BASH_ENV
    fi
    builtin set +o posix
    if [[ -n "$GHOSTTY_BASH_UNEXPORT_HISTFILE" ]]; then
        builtin export -n HISTFILE
        builtin unset GHOSTTY_BASH_UNEXPORT_HISTFILE
    fi
    if [[ -r /etc/profile ]]; then builtin source /etc/profile; fi
    for __tolva_rc in "$HOME/.bash_profile" "$HOME/.bash_login" "$HOME/.profile"; do
        if [[ -r "$__tolva_rc" ]]; then
            builtin source "$__tolva_rc"
            break
        fi
    done
    builtin unset __tolva_rc
fi

if [[ "$-" == *i* && -z "$__tolva_integrated" ]]; then
    __tolva_integrated=1

    # Every byte outside a file URL's unreserved set is percent-encoded, so that no folder
    # name can end the report early and run the rest as escape sequences.
    __tolva_url_path() {
        local LC_ALL=C
        local path="$1" encoded="" char byte i
        for (( i = 0; i < ${#path}; i++ )); do
            char="${path:i:1}"
            case "$char" in
                [a-zA-Z0-9/._~-]) encoded+="$char" ;;
                *) builtin printf -v byte '%%%02X' "'$char"; encoded+="$byte" ;;
            esac
        done
        builtin printf '%s' "$encoded"
    }

    __tolva_prompt() {
        local status=$?
        if [[ -n "$__tolva_prompted" ]]; then builtin printf '\e]133;D;%s\a' "$status"; fi
        __tolva_prompted=1
        builtin printf '\e]7;file://%s%s\a' "$HOSTNAME" "$(__tolva_url_path "$PWD")"
        builtin printf '\e]133;A\a'
        if [[ "$PS1" != *'133;B'* ]]; then PS1="$PS1"'\[\e]133;B\a\]'; fi
        if [[ "$PS0" != *'133;C'* ]]; then PS0="$PS0"'\[\e]133;C\a\]'; fi
        return $status
    }

    PROMPT_COMMAND="__tolva_prompt${PROMPT_COMMAND:+; $PROMPT_COMMAND}"
fi
