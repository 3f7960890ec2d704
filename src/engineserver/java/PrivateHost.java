// What a private engine server supplies to its runs: a server started by one
// caller, for that caller alone, inheriting its whole context (folder,
// environment, time zone, limits, namespaces). Each run is made as in a
// process of the caller's own (LibraryHost): its own processor, the JVM's
// clock and time zone (the caller's, inherited), schemas compiled anew,
// every failure reported. Only two things are the conversation's: a run's
// standard error is the descriptor its caller sent with it (or its messages
// file), and a run stopped by its caller writes nothing more.
import java.io.File;
import java.io.OutputStream;
import java.io.PrintStream;
import java.util.List;
import net.sf.saxon.s9api.Processor;
import net.sf.saxon.value.DateTimeValue;

final class PrivateHost implements RunHost {
  private final LibraryHost own = new LibraryHost();

  @Override
  public Processor processor() {
    return own.processor();
  }

  @Override
  public DateTimeValue currentDateTime() {
    return own.currentDateTime();
  }

  @Override
  public PrintStream errorSink(OutputStream messagesFile) {
    return XslvalidateServer.runErrorSink(messagesFile);
  }

  @Override
  public boolean traces() {
    return XslvalidateServer.runTraces();
  }

  // Only the unwinding of a run its caller stopped: the caller's process
  // would have ended without a word.
  @Override
  @SuppressWarnings("removal")
  public boolean takesFailure(Throwable failure) {
    RunContext run = XslvalidateServer.currentRun();
    return run != null && failure instanceof ThreadDeath && run.silenced;
  }

  @Override
  public CompiledSchema compiledSchema(List<File> schemas) throws CompiledSchema.Failure {
    return own.compiledSchema(schemas);
  }
}
