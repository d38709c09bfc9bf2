# bash completion for tidelantern-cli. The commands come from the program's
# own usage, so the list never falls behind it.
_tidelantern_cli() {
  local cur prev words cword
  _init_completion || return

  case $prev in
    --settings)
      _filedir ini
      return
      ;;
  esac

  local i command=
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --settings) ((i++)) ;;
      -*) ;;
      *) command=${words[i]}; break ;;
    esac
  done

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W '--settings --json --yes --wait --help' -- "$cur"))
    else
      local commands
      commands=$("${words[0]}" --help 2>&1 | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
    return
  fi

  case $command in
    export | import | import-bookmarks | import-links | run-command-file)
      _filedir
      ;;
    import-favorites)
      _filedir -d
      ;;
    view)
      COMPREPLY=($(compgen -W '--mode --deleted --no-deleted --relevant --no-relevant' -- "$cur"))
      [[ $prev == --mode ]] && COMPREPLY=($(compgen -W 'none only highlight all' -- "$cur"))
      ;;
    update) COMPREPLY=($(compgen -W '--all' -- "$cur")) ;;
    run) COMPREPLY=($(compgen -W '--no-schedule' -- "$cur")) ;;
    publish) COMPREPLY=($(compgen -W '--ftp' -- "$cur")) ;;
    list) COMPREPLY=($(compgen -W '--all' -- "$cur")) ;;
    settings) ((cword == i + 1)) && COMPREPLY=($(compgen -W 'get set' -- "$cur")) ;;
  esac
} && complete -F _tidelantern_cli tidelantern-cli
