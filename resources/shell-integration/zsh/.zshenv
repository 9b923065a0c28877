# Tolva's zsh integration: the terminal engine's files do the work.
source $GHOSTTY_RESOURCES_DIR/shell-integration/zsh/.zshenv
