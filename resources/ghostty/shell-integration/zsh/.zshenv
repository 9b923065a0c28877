# zsh reads this file because the daemon pointed ZDOTDIR here. Put the user's ZDOTDIR
# back so that zsh reads the user's own files next, read the user's .zshenv, and add the
# integration to interactive shells.
if [[ -n "${GHOSTTY_ZSH_ZDOTDIR+X}" ]]; then
    ZDOTDIR=$GHOSTTY_ZSH_ZDOTDIR
    unset GHOSTTY_ZSH_ZDOTDIR
else
    unset ZDOTDIR
fi

{
    typeset __tolva_file=${ZDOTDIR-$HOME}/.zshenv
    [[ -r $__tolva_file ]] && source $__tolva_file
} always {
    unset __tolva_file
}

if [[ -o interactive && -r $GHOSTTY_RESOURCES_DIR/shell-integration/zsh/ghostty-integration ]]; then
    source $GHOSTTY_RESOURCES_DIR/shell-integration/zsh/ghostty-integration
fi
