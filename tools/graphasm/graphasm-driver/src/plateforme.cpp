/*
 * Wraps the Linux calls for finding paths, reading the memory size and running child processes. A
 * launch goes through lancer(), which returns the child's pid and the read end of a pipe carrying
 * both its stdout and stderr; the caller reads that pipe and then hands the same Enfant to
 * attendre(), which closes it and collects the exit status. Lookups report failure with an empty
 * result, while the process functions throw base::Error with the system's message.
 */
#include "orvan/graphasm/driver/plateforme.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <string_view>

#include "orvan/base/error.hpp"

namespace orvan::graphasm::driver::plateforme {

std::optional<std::string> chemin_programme() {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink neither ends the text with a null nor reports a cut, so a result that fills the
  // buffer may be truncated and is refused.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return std::nullopt;
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::string dossier_courant() {
  std::string buf(4096, '\0');
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    // ERANGE only means the buffer is too small, so it is doubled and the call repeated. Any other
    // error gives an empty string.
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  buf.resize(std::strlen(buf.c_str()));
  return buf;
}

std::optional<std::uint64_t> memoire_physique() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long taille = ::sysconf(_SC_PAGE_SIZE);
  // sysconf returns -1 when a value is unknown; testing before the casts keeps that from becoming
  // a huge unsigned number.
  if (pages <= 0 || taille <= 0) return std::nullopt;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(taille);
}

namespace {

// The descriptor a descriptor path names, or -1 for any other path.
int descripteur(std::string_view chemin) {
  for (const std::string_view prefixe : {std::string_view("/proc/self/fd/"), std::string_view("/dev/fd/")}) {
    if (chemin.substr(0, prefixe.size()) != prefixe) continue;
    const std::string_view chiffres = chemin.substr(prefixe.size());
    int fd = -1;
    const auto [fin, ec] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), fd);
    // The digits must run to the end of the path: /dev/fd/3 gives 3, while /dev/fd/3/x and
    // /dev/fd/ give -1.
    if (!chiffres.empty() && ec == std::errc() && fin == chiffres.data() + chiffres.size() && fd >= 0) return fd;
  }
  return -1;
}

}  // namespace

std::optional<std::string> fichier_ouvert(const std::string& chemin) {
  const int fd = descripteur(chemin);
  if (fd < 0) return std::nullopt;
  std::string lien(4096, '\0');
  const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), lien.data(), lien.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= lien.size()) return std::nullopt;
  lien.resize(static_cast<std::size_t>(n));
  struct stat ouvert = {}, nomme = {};
  // The link text alone is not enough: a pipe has no path there, and a file deleted or replaced
  // since it was opened no longer matches its name. Equal device and inode numbers show that the
  // name still leads to the open file.
  if (lien.front() != '/' || ::fstat(fd, &ouvert) != 0 || ::stat(lien.c_str(), &nomme) != 0 ||
      ouvert.st_dev != nomme.st_dev || ouvert.st_ino != nomme.st_ino)
    return std::nullopt;
  return lien;
}

Enfant lancer(const std::string& programme, const std::vector<std::string>& args, const std::vector<std::string>& env,
              const std::string& fichier) {
  // When fichier is given it is the file executed, while programme is still what the child sees as
  // argv[0].
  const std::string& lance = fichier.empty() ? programme : fichier;
  const int fd_lance = descripteur(lance);
  int tube[2];
  if (::pipe2(tube, O_CLOEXEC) != 0) throw base::Error(std::strerror(errno));
  // A second close-on-exec pipe tells the parent why exec failed (nothing arrives on success).
  int echec[2];
  if (::pipe2(echec, O_CLOEXEC) != 0) {
    // errno is saved first because close() may overwrite it.
    const int e = errno;
    ::close(tube[0]);
    ::close(tube[1]);
    throw base::Error(std::strerror(e));
  }
  // The pointers borrow from the caller's strings, which outlive the call. Both arrays are built
  // before fork() so that the child allocates nothing.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(programme.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const auto& v : env) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid < 0) {
    const int e = errno;
    for (int fd : {tube[0], tube[1], echec[0], echec[1]}) ::close(fd);
    throw base::Error(std::strerror(e));
  }
  if (pid == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before prctl() took effect, no death signal will come; the changed parent
    // pid reveals this and the child leaves.
    if (::getppid() != parent) ::_exit(127);
    ::signal(SIGPIPE, SIG_DFL);  // the driver ignores it; the child gets the default back
    ::dup2(tube[1], STDOUT_FILENO);
    ::dup2(tube[1], STDERR_FILENO);
    if (fd_lance >= 0) {
      ::execveat(fd_lance, "", argv.data(), envp.data(), AT_EMPTY_PATH);
    } else {
      ::execve(lance.c_str(), argv.data(), envp.data());
    }
    const int e = errno;
    (void)!::write(echec[1], &e, sizeof e);
    ::_exit(127);
  }
  ::close(tube[1]);
  ::close(echec[1]);
  int e = 0;
  ssize_t n;
  // With the parent's write end closed, this read ends either with the child's errno or with end
  // of file once a successful exec closes the last copy.
  do {
    n = ::read(echec[0], &e, sizeof e);
  } while (n < 0 && errno == EINTR);
  ::close(echec[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    ::close(tube[0]);
    int statut;
    // The failed child is reaped before the throw, since the caller gets no Enfant to wait on.
    while (::waitpid(pid, &statut, 0) < 0 && errno == EINTR) {
    }
    throw base::Error(std::strerror(e));
  }
  return {static_cast<int>(pid), tube[0]};
}

// Call it once per child, after reading the output: the pipe is closed first, so a child still
// writing gets SIGPIPE instead of blocking on a full pipe. Returns the exit code, or the negated
// signal number, so a SIGKILL gives -9.
int attendre(const Enfant& enfant) {
  if (enfant.sortie >= 0) ::close(enfant.sortie);
  int statut = 0;
  while (::waitpid(enfant.pid, &statut, 0) < 0) {
    if (errno != EINTR) throw base::Error(std::strerror(errno));
  }
  if (WIFEXITED(statut)) return WEXITSTATUS(statut);
  if (WIFSIGNALED(statut)) return -WTERMSIG(statut);
  return -1;
}

}  // namespace orvan::graphasm::driver::plateforme
