// The run counter, ended by a VM error right after it counted: the count is kept all the same,
// as a file written before the error would be.
public class RunCounterFailApp extends RunCounterApp {
    RunCounterFailApp none;  // always null

    public void onStart() {
        countRun();
        none.runs = null;
    }
}
