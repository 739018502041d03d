import { render } from 'preact';
import { MainView } from './main/MainView';
import { windowLabel } from './platform';
import { TrayPanelView } from './tray/TrayPanelView';
import './styles/base.css';
import './styles/main.css';
import './styles/dialog.css';
import './styles/meter.css';
import './styles/tray.css';

const trayPanel = windowLabel() === 'tray-panel';
document.documentElement.classList.add(trayPanel ? 'window-tray-panel' : 'window-main');
render(trayPanel ? <TrayPanelView /> : <MainView />, document.getElementById('app') as HTMLElement);
