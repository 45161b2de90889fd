import { useState } from "react";
import { MainScreen } from "./MainScreen";
import { Splash } from "./Splash";

export function App() {
  const [splash, setSplash] = useState(true);
  return splash ? <Splash onDone={() => setSplash(false)} /> : <MainScreen />;
}
