// The genautocomplete command: a shell completion script for bash, zsh, fish or PowerShell.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <orvan/base/atomic_file.hpp>
#include <orvan/base/error.hpp>
#include <sstream>
#include <vector>

#include "../../../src/command_table.hpp"
#include "../config.hpp"
#include "../io.hpp"
#include "factories.hpp"
#include "split_parts.hpp"

namespace orvan::molbench {

namespace {

// Flags of the global options, as the completion tables list them after each command's own.
const char* const kGlobalFlags[] = {"--alphabet-guess-seq-length=",
                                    "--compress-level=",
                                    "--id-ncbi",
                                    "--id-regexp=",
                                    "--infile-list=",
                                    "-X",
                                    "--line-width=",
                                    "-w",
                                    "--quiet",
                                    "--seq-type=",
                                    "-t",
                                    "--skip-file-check",
                                    "--threads=",
                                    "-j"};

// Builds the script in three stretches: fixed helpers, one generated function per command, then
// the root function and the fixed start code. At completion time __molbench_handle_word walks the
// typed words, and __molbench_handle_command makes a function name out of a command word, so the
// names written here have to match what that helper puts together. Typing molbench stats leads to
// _molbench_root_command, then to _molbench_stats.
std::string bash_script() {
  std::ostringstream s;
  // The SH delimiter lets the shell text hold a closing parenthesis followed by a quote, as in the
  // _filedir call with ext, which would end a plain raw string.
  s << R"SH(# bash completion for molbench                             -*- shell-script -*-

__molbench_debug()
{
    if [[ -n ${BASH_COMP_DEBUG_FILE:-} ]]; then
        echo "$*" >> "${BASH_COMP_DEBUG_FILE}"
    fi
}

__molbench_init_completion()
{
    COMPREPLY=()
    _get_comp_words_by_ref "$@" cur prev words cword
}

__molbench_index_of_word()
{
    local w word=$1
    shift
    index=0
    for w in "$@"; do
        [[ $w = "$word" ]] && return
        index=$((index+1))
    done
    index=-1
}

__molbench_contains_word()
{
    local w word=$1; shift
    for w in "$@"; do
        [[ $w = "$word" ]] && return
    done
    return 1
}

__molbench_handle_go_custom_completion()
{
    __molbench_debug "${FUNCNAME[0]}: cur is ${cur}, words[*] is ${words[*]}, #words[@] is ${#words[@]}"
    local shellCompDirectiveError=1
    local shellCompDirectiveNoSpace=2
    local shellCompDirectiveNoFileComp=4
    local shellCompDirectiveFilterFileExt=8
    local shellCompDirectiveFilterDirs=16
    local out requestComp lastParam lastChar comp directive args
    args=("${words[@]:1}")
    requestComp="MOLBENCH_ACTIVE_HELP=0 ${words[0]} __completeNoDesc ${args[*]}"
    lastParam=${words[$((${#words[@]}-1))]}
    lastChar=${lastParam:$((${#lastParam}-1)):1}
    if [ -z "${cur}" ] && [ "${lastChar}" != "=" ]; then
        requestComp="${requestComp} \"\""
    fi
    out=$(eval "${requestComp}" 2>/dev/null)
    directive=${out##*:}
    out=${out%:*}
    if [ "${directive}" = "${out}" ]; then
        directive=0
    fi
    if [ $((directive & shellCompDirectiveError)) -ne 0 ]; then
        return
    fi
    if [ $((directive & shellCompDirectiveNoSpace)) -ne 0 ]; then
        if [[ $(type -t compopt) = "builtin" ]]; then
            compopt -o nospace
        fi
    fi
    if [ $((directive & shellCompDirectiveNoFileComp)) -ne 0 ]; then
        if [[ $(type -t compopt) = "builtin" ]]; then
            compopt +o default
        fi
    fi
    if [ $((directive & shellCompDirectiveFilterFileExt)) -ne 0 ]; then
        local fullFilter filter filteringCmd
        for filter in ${out}; do
            fullFilter+="$filter|"
        done
        filteringCmd="_filedir $fullFilter"
        $filteringCmd
    elif [ $((directive & shellCompDirectiveFilterDirs)) -ne 0 ]; then
        local subdir
        subdir=$(printf "%s" "${out}")
        if [ -n "$subdir" ]; then
            __molbench_handle_subdirs_in_dir_flag "$subdir"
        else
            _filedir -d
        fi
    else
        while IFS='' read -r comp; do
            COMPREPLY+=("$comp")
        done < <(compgen -W "${out}" -- "$cur")
    fi
}

__molbench_handle_reply()
{
    case $cur in
        -*)
            if [[ $(type -t compopt) = "builtin" ]]; then
                compopt -o nospace
            fi
            local allflags
            if [ ${#must_have_one_flag[@]} -ne 0 ]; then
                allflags=("${must_have_one_flag[@]}")
            else
                allflags=("${flags[*]} ${two_word_flags[*]}")
            fi
            while IFS='' read -r c; do
                COMPREPLY+=("$c")
            done < <(compgen -W "${allflags[*]}" -- "$cur")
            if [[ $(type -t compopt) = "builtin" ]]; then
                [[ "${COMPREPLY[0]}" == *= ]] || compopt +o nospace
            fi
            return 0;
            ;;
    esac
    local completions
    completions=("${commands[@]}")
    if [[ ${#must_have_one_noun[@]} -ne 0 ]]; then
        completions+=("${must_have_one_noun[@]}")
    elif [[ -n "${has_completion_function}" ]]; then
        __molbench_handle_go_custom_completion
    fi
    while IFS='' read -r c; do
        COMPREPLY+=("$c")
    done < <(compgen -W "${completions[*]}" -- "$cur")
}

__molbench_handle_filename_extension_flag()
{
    local ext="$1"
    _filedir "@(${ext})"
}

__molbench_handle_subdirs_in_dir_flag()
{
    local dir="$1"
    pushd "${dir}" >/dev/null 2>&1 && _filedir -d && popd >/dev/null 2>&1 || return
}

__molbench_handle_flag()
{
    local flagname=${words[c]}
    local flagvalue=""
    if [[ ${words[c]} == *"="* ]]; then
        flagvalue=${flagname#*=}
        flagname=${flagname%=*}
        flagname="${flagname}="
    fi
    if __molbench_contains_word "${words[c]}" "${two_word_flags[@]}"; then
        c=$((c+1))
    fi
    c=$((c+1))
}

__molbench_handle_noun()
{
    nouns+=("${words[c]}")
    c=$((c+1))
}

__molbench_handle_command()
{
    local next_command
    if [[ -n ${last_command} ]]; then
        next_command="_${last_command}_${words[c]//:/__}"
    else
        if [[ $c -eq 0 ]]; then
            next_command="_molbench_root_command"
        else
            next_command="_${words[c]//:/__}"
        fi
    fi
    c=$((c+1))
    declare -F "$next_command" >/dev/null && $next_command
}

__molbench_handle_word()
{
    if [[ $c -ge $cword ]]; then
        __molbench_handle_reply
        return
    fi
    if [[ "${words[c]}" == -* ]]; then
        __molbench_handle_flag
    elif __molbench_contains_word "${words[c]}" "${commands[@]}"; then
        __molbench_handle_command
    elif [[ $c -eq 0 ]]; then
        __molbench_handle_command
    elif __molbench_contains_word "${words[c]}" "${command_aliases[@]}"; then
        words[c]=${aliashash[${words[c]}]}
        __molbench_handle_command
    else
        __molbench_handle_noun
    fi
    __molbench_handle_word
}

)SH";
  // The names come from the command table, so a command added there is completed without a change
  // here. bam is appended by hand; if the table has no entry of that name, its function lists no
  // options of its own.
  std::vector<std::string> words;
  for (const auto& c : command_table()) words.push_back(c.name);
  words.push_back("bam");
  for (const auto& w : words) {
    std::string fn = w;
    for (char& ch : fn)
      if (ch == '-') ch = '_';
    // A generated function first empties the arrays, because it shares them with the functions
    // that ran before it. Without commands=() the names set by the root function would still be
    // offered once a command has been typed.
    s << "_molbench_" << fn << "()\n{\n    last_command=\"molbench_" << fn << "\"\n\n    command_aliases=()\n\n"
      << "    commands=()\n\n    flags=()\n    two_word_flags=()\n    local_nonpersistent_flags=()\n"
      << "    flags_with_completion=()\n    flags_completion=()\n\n";
    const auto it =
        std::find_if(command_table().begin(), command_table().end(), [&](const CommandInfo& c) { return c.name == w; });
    if (it != command_table().end() && it->make) {
      // The command is built for its option list and is not run. Read just the names here: a field
      // address used in options(), as &file_ is below, belongs to a command that may already be
      // gone when the loop body runs.
      for (const auto& o : it->make()->options()) {
        // A non-empty value_name marks an option that takes a value. One named file is written as
        // --file= in flags; __molbench_handle_reply sees the trailing = on the first candidate and
        // lets the shell add no space, so the value can follow at once.
        const bool value = !o.value_name.empty();
        s << "    flags+=(\"--" << o.long_name << (value ? "=" : "") << "\")\n";
        // __molbench_handle_flag moves on two words for a flag listed here, so in --file x the x
        // is skipped as its value and not counted as a noun.
        if (value) s << "    two_word_flags+=(\"--" << o.long_name << "\")\n";
        s << "    local_nonpersistent_flags+=(\"--" << o.long_name << (value ? "=" : "") << "\")\n";
        if (o.short_name) {
          s << "    flags+=(\"-" << o.short_name << "\")\n";
          if (value) s << "    two_word_flags+=(\"-" << o.short_name << "\")\n";
        }
      }
    }
    if (w == "version") s << "    flags+=(\"--check-update\")\n";
    for (const char* g : kGlobalFlags) s << "    flags+=(\"" << g << "\")\n";
    s << "\n    must_have_one_flag=()\n    must_have_one_noun=()\n    noun_aliases=()\n}\n\n";
  }
  // __molbench_handle_command calls this function by its fixed name for word 0. Setting
  // last_command to molbench makes the next command word resolve to a function starting with
  // _molbench_.
  s << "_molbench_root_command()\n{\n    last_command=\"molbench\"\n\n    command_aliases=()\n\n    commands=()\n";
  // Alias first, then its command. The target has to be spelled as in words, since a pair that
  // matches no name is left out. Typing dup makes __molbench_handle_word replace the word by
  // duplicate and go on from there.
  const std::pair<const char*, const char*> aliases[] = {
      {"concate", "concat"}, {"dup", "duplicate"}, {"rotate", "restart"}, {"stat", "stats"}};
  for (const auto& w : words) {
    s << "    commands+=(\"" << w << "\")\n";
    for (const auto& [alias, target] : aliases)
      if (w == target) {
        // Named subscripts need bash 4. In bash 3 a subscript such as dup is worked out as
        // arithmetic, giving 0 for an unset name, so the aliases would overwrite one another; the
        // guard leaves them out there.
        s << "    if [[ -z \"${BASH_VERSION:-}\" || \"${BASH_VERSINFO[0]:-}\" -gt 3 ]]; then\n"
          << "        command_aliases+=(\"" << alias << "\")\n        aliashash[\"" << alias << "\"]=\"" << target
          << "\"\n    fi\n";
      }
  }
  s << "\n    flags=()\n    two_word_flags=()\n    local_nonpersistent_flags=()\n    flags_with_completion=()\n"
    << "    flags_completion=()\n\n    flags+=(\"--out-file=\")\n    two_word_flags+=(\"--out-file\")\n"
    << "    flags+=(\"-o\")\n";
  for (const char* g : kGlobalFlags) s << "    flags+=(\"" << g << "\")\n";
  // Bash locals are visible to the functions called from __start_molbench, so the generated
  // functions, which assign without local, fill these arrays and do not leak them into the user's
  // shell. commands starts as molbench alone, which makes word 0 a command. Where _init_completion
  // is missing, the fallback passes -n with an equals sign to keep --flag=value in one word.
  s << R"SH(
    must_have_one_flag=()
    must_have_one_noun=()
    noun_aliases=()
}

__start_molbench()
{
    local cur prev words cword split
    declare -A flaghash 2>/dev/null || :
    declare -A aliashash 2>/dev/null || :
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion -s || return
    else
        __molbench_init_completion -n "=" || return
    fi

    local c=0
    local flag_parsing_disabled=
    local flags=()
    local two_word_flags=()
    local local_nonpersistent_flags=()
    local flags_with_completion=()
    local flags_completion=()
    local commands=("molbench")
    local command_aliases=()
    local must_have_one_flag=()
    local must_have_one_noun=()
    local has_completion_function=""
    local last_command=""
    local nouns=()
    local noun_aliases=()

    __molbench_handle_word
}

if [[ $(type -t compopt) = "builtin" ]]; then
    complete -o default -F __start_molbench molbench
else
    complete -o default -o nospace -F __start_molbench molbench
fi

# ex: ts=4 sw=4 et filetype=sh
)SH";
  return s.str();
}

// The zsh script holds no command list: it runs molbench __complete with the typed words and reads
// one candidate per line. A last line such as :6 is the directive, a sum of bits, here 2 (no space
// after the candidate) and 4 (no fallback to file names). To drop it, suffix is 2+2=4 and
// out[1,-4] cuts the last three characters, line break included. Without such a line the directive
// is 0. The #compdef line has to stay first, because compinit looks for it there.
const char* kZsh = R"SH(#compdef molbench
compdef _molbench molbench

# zsh completion for molbench                             -*- shell-script -*-

__molbench_debug()
{
    local file="$BASH_COMP_DEBUG_FILE"
    if [[ -n ${file} ]]; then
        echo "$*" >> "${file}"
    fi
}

_molbench()
{
    local shellCompDirectiveError=1
    local shellCompDirectiveNoSpace=2
    local shellCompDirectiveNoFileComp=4
    local shellCompDirectiveFilterFileExt=8
    local shellCompDirectiveFilterDirs=16
    local shellCompDirectiveKeepOrder=32

    local lastParam lastChar flagPrefix requestComp out directive comp lastComp noSpace keepOrder
    local -a completions

    __molbench_debug "\n========= starting completion logic =========="
    __molbench_debug "CURRENT: ${CURRENT}, words[*]: ${words[*]}"

    words=("${=words[1,CURRENT]}")
    lastParam=${words[-1]}
    lastChar=${lastParam[-1]}

    setopt local_options BASH_REMATCH
    if [[ "${lastParam}" =~ '-.*=' ]]; then
        flagPrefix="-P ${BASH_REMATCH}"
    fi

    requestComp="${words[1]} __complete ${words[2,-1]}"
    if [ "${lastChar}" = "" ]; then
        requestComp="${requestComp} \"\""
    fi

    out=$(eval ${requestComp} 2>/dev/null)
    while IFS='\n' read -r comp; do
        lastComp=$comp
    done < <(printf "%s\n" "${out[@]}")

    if [ "${lastComp[1]}" = : ]; then
        directive=${lastComp[2,-1]}
        local suffix
        (( suffix=${#lastComp}+2 ))
        out=${out[1,-$suffix]}
    else
        directive=0
    fi

    if [ $((directive & shellCompDirectiveError)) -ne 0 ]; then
        return
    fi

    while IFS='\n' read -r comp; do
        if [ -n "$comp" ]; then
            comp=${comp//:/\\:}
            completions+=${comp}
        fi
    done < <(printf "%s\n" "${out[@]}")

    if [ $((directive & shellCompDirectiveNoSpace)) -ne 0 ]; then
        noSpace="-S ''"
    fi
    if [ $((directive & shellCompDirectiveKeepOrder)) -ne 0 ]; then
        keepOrder="-V"
    fi

    if [ $((directive & shellCompDirectiveFilterFileExt)) -ne 0 ]; then
        local filteringCmd
        filteringCmd='_files'
        for filter in ${completions[@]}; do
            if [ ${filter[1]} != '*' ]; then
                filter="\*.$filter"
            fi
            filteringCmd+=" -g $filter"
        done
        eval ${filteringCmd}
    elif [ $((directive & shellCompDirectiveFilterDirs)) -ne 0 ]; then
        _files -/
    else
        _describe $keepOrder "completions" completions $flagPrefix $noSpace || {
            if [ $((directive & shellCompDirectiveNoFileComp)) -eq 0 ]; then
                _arguments '*:filename:_files'
            fi
        }
    fi
}

if [ "$funcstack[1]" = "_molbench" ]; then
    _molbench
fi
)SH";

// The fish script asks molbench __complete too and takes the last non-blank line as the directive.
// The answer is kept in a global so that the last two rules can share one run of the program; the
// clearing rule erases it, or later completions would get a stale answer. Bits are tested by whole
// division and remainder: 36 / 32 gives 1, which is odd, so the program's order is kept, while 4 /
// 32 gives 0.
const char* kFish = R"SH(# fish completion for molbench                             -*- shell-script -*-

function __molbench_debug
    set -l file "$BASH_COMP_DEBUG_FILE"
    if test -n "$file"
        echo "$argv" >> $file
    end
end

function __molbench_perform_completion
    set -l args (commandline -opc)
    set -l lastArg (string escape -- (commandline -ct))
    set -l requestComp "MOLBENCH_ACTIVE_HELP=0 $args[1] __complete $args[2..-1] $lastArg"
    set -l results (eval $requestComp 2> /dev/null)
    for line in $results[-1..1]
        if test (string trim -- $line) = ""
            set results $results[1..-2]
        else
            break
        end
    end
    set -l comps $results[1..-2]
    set -l directiveLine $results[-1]
    set -l flagPrefix (string match -r -- '-.*=' "$lastArg")
    for comp in $comps
        printf "%s%s\n" "$flagPrefix" "$comp"
    end
    printf "%s\n" "$directiveLine"
end

function __molbench_perform_completion_once
    if test -n "$__molbench_perform_completion_once_result"
        return 0
    end
    set --global __molbench_perform_completion_once_result (__molbench_perform_completion)
    if test -z "$__molbench_perform_completion_once_result"
        return 1
    end
    return 0
end

function __molbench_clear_perform_completion_once_result
    set --erase __molbench_perform_completion_once_result
end

function __molbench_requires_order_preservation
    __molbench_perform_completion_once
    if test -z "$__molbench_perform_completion_once_result"
        return 1
    end
    set -l directive (string sub --start 2 $__molbench_perform_completion_once_result[-1])
    set -l shellCompDirectiveKeepOrder 32
    set -l keeporder (math (math --scale 0 $directive / $shellCompDirectiveKeepOrder) % 2)
    test $keeporder -ne 0
end

function __molbench_prepare_completions
    set --erase __molbench_comp_results
    __molbench_perform_completion_once
    if test -z "$__molbench_perform_completion_once_result"
        return 1
    end
    set -l directive (string sub --start 2 $__molbench_perform_completion_once_result[-1])
    set --global __molbench_comp_results $__molbench_perform_completion_once_result[1..-2]
    set -l shellCompDirectiveError 1
    if test (math (math --scale 0 $directive / $shellCompDirectiveError) % 2) -eq 1
        return 1
    end
    return 0
end

complete -c molbench -e
complete -c molbench -n '__molbench_clear_perform_completion_once_result'
complete -c molbench -n 'not __molbench_requires_order_preservation && __molbench_prepare_completions' -f -a '$__molbench_comp_results'
complete -k -c molbench -n '__molbench_requires_order_preservation && __molbench_prepare_completions' -f -a '$__molbench_comp_results'
)SH";

// The PowerShell script cuts the command line at the cursor and splits it once, so molbench seq
// --f becomes molbench and seq --f. The last output line is the directive, of which just the error
// bit 1 is looked at. The other lines are filtered by the typed prefix; special characters get a
// backtick in the inserted text, while the menu shows the candidate as it is. An empty current
// word is passed on as a pair of quotes, so the program gets an empty last argument.
const char* kPowershell = R"SH(# powershell completion for molbench                             -*- shell-script -*-

function __molbench_debug {
    if ($env:BASH_COMP_DEBUG_FILE) {
        "$args" | Out-File -Append -FilePath "$env:BASH_COMP_DEBUG_FILE"
    }
}

filter __molbench_escapeStringWithSpecialChars {
    $_ -replace '\s|#|@|\$|;|,|''|\{|\}|\(|\)|"|`|\||<|>|&','`$&'
}

[scriptblock]${__molbenchCompleterBlock} = {
    param(
            $WordToComplete,
            $CommandAst,
            $CursorPosition
        )
    $Command = $CommandAst.CommandElements
    $Command = "$Command"
    if ($Command.Length -gt $CursorPosition) {
        $Command=$Command.Substring(0,$CursorPosition)
    }
    $Program,$Arguments = $Command.Split(" ",2)
    $RequestComp="$Program __completeNoDesc $Arguments"
    if ($WordToComplete -eq "") {
        $RequestComp="$RequestComp" + ' ""'
    }
    $Out = Invoke-Expression -Command "$RequestComp" 2>$null
    $Directive = $Out[-1].TrimStart(':')
    if ($Directive -eq "") {
        $Directive = 0
    }
    $Out = $Out | Where-Object { $_ -ne $Out[-1] }
    $ShellCompDirectiveError=1
    if (($Directive -band $ShellCompDirectiveError) -ne 0 ) {
        return
    }
    $Out | Where-Object { $_ -like "$WordToComplete*" } | ForEach-Object {
        [System.Management.Automation.CompletionResult]::new(($_ | __molbench_escapeStringWithSpecialChars), "$_", 'ParameterValue', "$_")
    }
}

Register-ArgumentCompleter -CommandName 'molbench' -ScriptBlock ${__molbenchCompleterBlock}
)SH";

// The folder part of a path, worked out from the text alone.
std::string folder_of(const std::string& file) {
  // The disk is not consulted, so a/../x.sh gives a dot even when a is a symbolic link. Traced
  // through the code, a/b/../c.sh gives a, /x.sh gives /, and both x.sh and the empty name give a
  // dot.
  const std::size_t slash = file.rfind('/');
  if (slash == std::string::npos) return ".";
  const std::string dir = file.substr(0, slash);
  const bool absolute = !file.empty() && file[0] == '/';
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t next = dir.find('/', start);
    const std::string part = dir.substr(start, next == std::string::npos ? std::string::npos : next - start);
    // A .. removes the part before it, unless that part is itself a .. kept from the start of a
    // relative path: ../../x.sh gives ../.. as its folder. At the root of an absolute path it is
    // dropped, so /../x.sh gives /.
    if (part == "..") {
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!absolute)
        parts.push_back(part);
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (next == std::string::npos) break;
    start = next + 1;
  }
  std::string joined;
  for (std::size_t i = 0; i < parts.size(); ++i) joined += (i ? "/" : "") + parts[i];
  if (absolute) return "/" + joined;
  return joined.empty() ? "." : joined;
}

// Writes one completion script to a file. options() ties --file and --shell to the two fields,
// which have to be filled before run() reads them. The bash text is built from the command table
// at run time; the other three are fixed strings.
class GenAutocompleteCommand final : public Command {
 public:
  // bash_script() also calls options() on commands that are not run, so this has to work on a
  // fresh object and do no more than describe the options.
  std::vector<Opt> options() override {
    return {value_opt(0, "file", "FILE", &file_, "autocompletion file"),
            value_opt(0, "shell", "SHELL", &shell_, "autocompletion type (bash|zsh|fish|powershell)")};
  }
  // Positional words are accepted and dropped, so molbench genautocomplete zsh still writes the
  // bash script; the shell is chosen by --shell.
  void positional(const std::string&) override {}
  std::pair<std::string, std::string> positional_help() const override {
    return {"ARGS", "Positionnels ignorés (`molbench genautocomplete bash`)"};
  }
  bool validates_config() const override { return false; }
  void run() override {
    std::string target;
    if (file_) {
      target = *file_;
    } else {
      // With HOME unset the path starts at the root: /.bash_completion.d/molbench.sh. The default
      // does not depend on shell_, so --file is what sends a zsh, fish or PowerShell script
      // elsewhere.
      const char* home = std::getenv("HOME");
      target = std::string(home ? home : "") + "/.bash_completion.d/molbench.sh";
    }
    // Errors land in ec and are not looked at: if the folder cannot be made, the write below fails
    // and gives the message the user sees. For an empty target the folder is a dot, the current
    // one.
    std::error_code ec;
    const std::string folder = folder_of(target);
    if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directories(folder, ec);
    std::string text;
    // Names are compared exactly, so ZSH is refused. This comes before the write, and an unknown
    // shell leaves an existing target file as it was.
    if (shell_ == "bash")
      text = bash_script();
    else if (shell_ == "zsh")
      text = kZsh;
    else if (shell_ == "fish")
      text = kFish;
    else if (shell_ == "powershell")
      text = kPowershell;
    else
      throw base::Error("unsupported shell: " + shell_);
    // The shared output rules: a file is replaced whole by a rename (never left half written), a name
    // such as /dev/stdout written through its descriptor, after what a `>>` redirection keeps.
    // An empty name is a file that cannot be opened, as the system says of it.
    if (target.empty()) throw base::Error(split::path_error("open", target, ENOENT));
    try {
      base::write_file_atomic(target, text);
    } catch (const base::Error& e) {
      throw base::Error(output_open_failure(target, e.top()));
    }
    // Printed on stderr so that a target of /dev/stdout receives the script and nothing else.
    std::fprintf(stderr, "[INFO]\x1b[0m %s completion file for molbench saved to %s\n", shell_.c_str(), target.c_str());
  }

 private:
  std::optional<std::string> file_;
  std::string shell_ = "bash";
};

}  // namespace

std::unique_ptr<Command> make_genautocomplete_command() { return std::make_unique<GenAutocompleteCommand>(); }

}  // namespace orvan::molbench
